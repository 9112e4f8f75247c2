import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// One entry of the help menu. Entries 0 and 1 open the feedback and community
// links; entry 2 opens the About dialog. The menu closes first.
Rectangle {
    id: row

    property string entry_text: ""
    property int entry_index: 0
    readonly property bool hovered: area.containsMouse
    readonly property alias button: button
    readonly property alias label: label

    width: 224
    height: 44
    radius: 14
    color: hovered ? Theme.hover : "transparent"

    function activate() {
        AppBridge.help_menu_open = false
        if (Math.abs(row.entry_index - 2) < 0.000001)
            AppBridge.about_open = true
        else
            AppBridge.open_support_link(row.entry_index)
    }

    MouseArea {
        id: area
        width: 224
        height: 44
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activate()
    }

    ButtonBase {
        id: button
        width: 224
        height: 44
        accessible_label: row.entry_text
        escape_enabled: true
        onClicked: row.activate()
        onEscape_pressed: AppBridge.help_menu_open = false
    }

    Text {
        id: label
        x: 12
        width: 200
        height: 44
        text: row.entry_text
        textFormat: Text.PlainText
        font.family: Theme.font_body
        font.pixelSize: 14
        color: Theme.fg
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
