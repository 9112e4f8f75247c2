import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// One language of the language switch ("VI" row 0, "EN" row 1).
Item {
    id: lang

    property int row_index: 0
    property string row_text: ""
    readonly property bool selected: row_index === AppBridge.ui_language
    readonly property bool hovered: area.containsMouse
    readonly property alias button: button
    readonly property alias label: label
    readonly property alias body: body

    function choose() {
        if (!TopBar.language_choice_changes(lang.row_index, AppBridge.ui_language))
            return
        AppBridge.ui_language = lang.row_index
        AppBridge.set_language(lang.row_index)
    }

    Rectangle {
        id: body
        anchors.fill: parent
        radius: 999
        border.width: 0
        color: lang.selected ? UiTools.pick(Theme.mode, "#e2eaf5", "#182b45", "transparent")
             : lang.hovered ? UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000")
             : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: lang.choose()
    }

    Text {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.fill: parent
        text: lang.row_text
        font.pixelSize: 13
        font.weight: lang.selected ? 700 : 500
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: lang.selected ? UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
                             : UiTools.pick(Theme.mode, "#667085", "#a3adbf", "#d6d6dd")
    }

    ButtonBase {
        id: button
        width: lang.width
        height: lang.height
        radius: 999
        accessible_label: lang.row_index === 0 ? qsTr("Tiếng Việt") : qsTr("Tiếng Anh")
        onClicked: lang.choose()
    }
}
