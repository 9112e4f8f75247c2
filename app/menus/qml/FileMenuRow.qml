import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// One row of the file menu: icon in a round tile, title and description.
// Activation closes the menu first, then sends the row's action id.
Item {
    id: row

    property string action_id: ""
    property string icon_name: ""
    property string title: ""
    property string description: ""
    property int entrance_delay: 0
    property bool appeared: false
    readonly property bool hovered: area.containsMouse
    readonly property alias button: button
    readonly property alias entrance_pause: entrance_pause
    readonly property alias entrance_fade: entrance_fade
    readonly property alias face: face
    readonly property alias tile: tile
    readonly property alias icon: icon
    readonly property alias title_text: title_text
    readonly property alias description_text: description_text

    width: 396
    height: 46
    opacity: appeared ? 1 : 0
    Behavior on opacity {
        SequentialAnimation {
            PauseAnimation { id: entrance_pause; duration: row.entrance_delay }
            NumberAnimation { id: entrance_fade; duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    function activate() {
        AppBridge.file_menu_open = false
        AppBridge.run_action(row.action_id)
    }

    Rectangle {
        id: face
        width: 396
        height: 46
        radius: 14
        color: row.hovered ? Theme.hover : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }
        border.color: "#f38518"
        border.width: Theme.mode === 2 && row.hovered ? 2 : 0

        MouseArea {
            id: area
            width: 396
            height: 46
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.activate()
        }

        ButtonBase {
            id: button
            width: 396
            height: 46
            accessible_label: row.title
            escape_enabled: true
            arrow_navigation: true
            onClicked: row.activate()
            onEscape_pressed: AppBridge.file_menu_open = false
        }

        Rectangle {
            id: tile
            x: 8
            y: 7
            width: 32
            height: 32
            radius: 16
            color: row.hovered ? Theme.c_tint : UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.08), "#000000")
            Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

            TintedIcon {
                id: icon
                x: 8
                y: 8
                width: 16
                height: 16
                name: row.icon_name
                color: row.hovered ? Theme.c_txt : Theme.fg
                Accessible.role: Accessible.Graphic
            }
        }

        Column {
            x: 54
            width: 330
            y: (46 - height) / 2
            spacing: 1
            Text {
                id: title_text
                width: 330
                text: row.title
                textFormat: Text.PlainText
                font.family: Theme.font_body
                font.pixelSize: 14
                font.weight: 600
                color: Theme.fg
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: description_text
                width: 330
                text: row.description
                textFormat: Text.PlainText
                font.family: Theme.font_body
                font.pixelSize: 13
                color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
