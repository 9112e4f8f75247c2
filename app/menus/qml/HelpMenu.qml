// The help menu (layer 4): three English entries in a small card at the
// window's top right. A click anywhere outside the card closes it.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Renderer

Item {
    id: menu
    objectName: "help_menu"

    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    readonly property var entries: ["Send Feedback", "Join Discord", "About Quillmere"]
    readonly property alias backdrop: backdrop
    readonly property alias panel: panel
    readonly property alias card: card
    readonly property alias card_shadow: card_shadow
    readonly property alias rows: rows

    x: 0
    y: 0
    width: window_width
    height: window_height

    MouseArea {
        id: backdrop
        width: menu.width
        height: menu.height
        onClicked: AppBridge.help_menu_open = false
    }

    Item {
        id: panel
        x: menu.width - 24 - 240
        y: 56
        width: 240
        height: 160
        opacity: menu.appeared ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        BoxShadow {
            id: card_shadow
            width: 240
            height: 160
            radius: 14
            offset_x: 0
            offset_y: 12
            blur: 32
            spread: 0
            color: Theme.shadow_2
        }

        Rectangle {
            id: card
            width: 240
            height: 160
            radius: Theme.r_sm
            color: Theme.bg
            border.width: Theme.mode === 2 ? 2 : 1
            border.color: Theme.mode === 2 ? Theme.fg : Theme.line

            // Clicks on the card between entries stay here.
            MouseArea {
                width: 240
                height: 160
            }

            Repeater {
                id: rows
                model: menu.entries
                HelpMenuRow {
                    required property int index
                    required property string modelData
                    objectName: "help_menu_row_" + index
                    x: 8
                    y: 8 + 48 * index
                    entry_text: modelData
                    entry_index: index
                }
            }
        }
    }
}
