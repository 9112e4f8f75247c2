import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools

// One PDF source of the removal list; the whole row removes it. A long path
// is shortened in the middle to the row's width; its accessible name is the
// full path.
Rectangle {
    id: row

    property int source_index: 0
    property string text: ""
    readonly property bool hovered: touch.containsMouse
    readonly property alias touch: touch
    readonly property alias label: label

    x: 12
    width: 436
    height: 40
    color: hovered ? UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000") : "transparent"

    Text {
        id: label
        objectName: "source_text_" + row.source_index
        x: 8
        y: (40 - height) / 2
        width: Math.min(implicitWidth, row.width - 16)
        text: row.text
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font.family: Theme.font_body
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
        color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
        Accessible.role: Accessible.StaticText
        Accessible.name: row.text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        // The singleton outlives this row, which goes with the list.
        onClicked: PageTools.choose_source(row.source_index)
    }
    // The list is modal, so its rows are the keyboard's stops while it is open.
    ButtonBase {
        objectName: "source_button_" + row.source_index
        width: row.width
        height: row.height
        radius: 0
        accessible_label: row.text
        escape_enabled: true
        arrow_navigation: true
        onClicked: PageTools.choose_source(row.source_index)
        onEscape_pressed: PageTools.close_source_list()
    }
}
