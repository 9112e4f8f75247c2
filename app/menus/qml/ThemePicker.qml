// The theme picker (layer 15): Light, Dark and High contrast under the top
// bar's theme button; a click outside the card and outside the tool rack
// closes it.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Menus
import Quillmere.Renderer

Rectangle {
    id: picker
    objectName: "theme_picker"

    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    function root_value(name) {
        return root_window && root_window[name] !== undefined ? root_window[name] : 0
    }
    // The theme button's window x; a window without a top bar places the card at its limit.
    readonly property real popup_x: {
        const top = root_window && root_window.top_region ? root_window.top_region : null
        return top && top.theme_popup_x !== undefined ? top.theme_popup_x : window_width
    }
    readonly property var span: Menus.theme_card(window_width, popup_x)
    readonly property real card_x: span.x
    readonly property real card_width: span.width
    readonly property real card_y: appeared ? 56 : 50
    readonly property alias backdrop: backdrop
    readonly property alias frame: frame
    readonly property alias card_layer: card_layer
    readonly property alias card: card
    readonly property alias card_shadow: card_shadow
    readonly property alias rows: rows
    readonly property alias header_label: header_label

    readonly property var row_table: [
        {mode: 0, icon: "sun", title: qsTr("Sáng"), description: qsTr("Mặc định, phòng sáng"), delay: 50},
        {mode: 1, icon: "moon", title: qsTr("Tối"), description: qsTr("Phòng họp tối, đỡ chói"), delay: 86},
        {mode: 2, icon: "contrast", title: qsTr("Tương phản cao"), description: qsTr("Máy chiếu yếu, nhìn xa"), delay: 122}
    ]

    x: 0
    y: 0
    width: window_width
    height: window_height
    color: "transparent"

    Item {
        id: backdrop
        width: picker.width
        height: picker.height
        opacity: picker.appeared ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Rectangle {
            width: picker.width
            height: picker.height
            color: UiTools.pick(Theme.mode, UiTools.alpha("#0f172a", 0.06), UiTools.alpha("#05080e", 0.3), "transparent")
        }
    }

    PopupPanel {
        id: frame
        width: picker.width
        height: picker.height
        window_width: picker.width
        window_height: picker.height
        anchor_x: picker.root_value("rack_x")
        anchor_y: picker.root_value("rack_y")
        anchor_width: AppBridge.presenting ? 0 : 152
        anchor_height: Math.max(0, picker.root_value("rack_height"))
        onClose_request: AppBridge.theme_picker_open = false
    }

    Item {
        id: card_layer
        x: picker.card_x
        y: picker.card_y
        width: picker.card_width
        height: 180
        opacity: picker.appeared ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Behavior on y {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        BoxShadow {
            id: card_shadow
            width: picker.card_width
            height: 180
            radius: 14
            offset_x: 0
            offset_y: 12
            blur: 32
            spread: 0
            color: Theme.shadow_2
        }

        Rectangle {
            id: card
            width: picker.card_width
            height: 180
            radius: 14
            color: Theme.bg
            border.width: Theme.mode === 2 ? 2 : 1
            border.color: Theme.mode === 2 ? Theme.fg : Theme.line

            MouseArea {
                width: picker.card_width
                height: 180
            }

            Item {
                x: 6
                y: 6
                width: picker.card_width - 12
                height: 24
                MonoLabel {
                    id: header_label
                    x: 12
                    y: 4
                    height: 20
                    text: qsTr("GIAO DIỆN")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Repeater {
                id: rows
                model: picker.row_table.length
                ThemePickerRow {
                    required property int index
                    readonly property var entry: picker.row_table[index]
                    objectName: "theme_picker_row_" + index
                    x: 6
                    y: 32 + 48 * index
                    width: picker.card_width - 12
                    mode_value: entry.mode
                    icon_name: entry.icon
                    title: entry.title
                    description: entry.description
                    entrance_delay: entry.delay
                    appeared: picker.appeared
                }
            }
        }
    }
}
