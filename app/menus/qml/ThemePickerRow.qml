import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// One row of the theme picker: the look of mode `mode_value`. Choosing it
// switches the theme at once, has it stored, and closes the picker.
Item {
    id: row

    property int mode_value: 0
    property string icon_name: ""
    property string title: ""
    property string description: ""
    property int entrance_delay: 0
    property bool appeared: false
    readonly property bool selected: Theme.mode === mode_value
    readonly property bool hovered: area.containsMouse
    readonly property bool high_contrast: Theme.mode === 2
    readonly property alias face: face
    readonly property alias tile: tile
    readonly property alias button: button
    readonly property alias title_text: title_text
    readonly property alias description_text: description_text
    readonly property Item check_mark: check_slot.item as Item

    height: 46
    opacity: appeared ? 1 : 0
    Behavior on opacity {
        SequentialAnimation {
            PauseAnimation { duration: row.entrance_delay }
            NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    function activate() {
        Theme.mode = row.mode_value
        AppBridge.set_theme(Theme.mode)
        AppBridge.theme_picker_open = false
    }

    Rectangle {
        id: face
        width: row.width
        height: 46
        radius: 14
        color: row.selected ? Theme.c_tint
                            : row.hovered ? (row.high_contrast ? Theme.bg : Theme.hover) : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }
        border.width: row.high_contrast && (row.selected || row.hovered) ? 2 : 0
        border.color: row.selected ? Theme.c_txt : "#f38518"

        MouseArea {
            id: area
            width: row.width
            height: 46
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.activate()
        }

        ButtonBase {
            id: button
            width: row.width
            height: 46
            accessible_label: row.title
            escape_enabled: true
            arrow_navigation: true
            onClicked: row.activate()
            onEscape_pressed: AppBridge.theme_picker_open = false
        }

        Rectangle {
            id: tile
            x: 8
            y: 7
            width: 32
            height: 32
            radius: 16
            color: row.selected ? Theme.bg : UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.08), "#000000")

            TintedIcon {
                x: 8
                y: 8
                width: 16
                height: 16
                name: row.icon_name
                color: Theme.fg
                Accessible.role: Accessible.Graphic
            }
        }

        Column {
            x: 52
            width: row.width - 92
            y: (46 - height) / 2
            spacing: 1
            Text {
                id: title_text
                width: row.width - 92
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
                width: row.width - 92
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

        Loader {
            id: check_slot
            x: row.width - 30
            y: 15
            active: row.selected
            sourceComponent: ThemeCheckMark {}
        }
    }
}
