// The preview's hints bar: how to zoom, move and close. It takes no input, so
// the wheel and drags over it reach the viewport underneath.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Preview
import Quillmere.Renderer

Rectangle {
    id: bar
    objectName: "preview_hints"

    property real card_width: 0
    property real viewport_height: 0
    readonly property color text_color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    readonly property color dot_color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
    readonly property real bar_width: PreviewRules.hints_width(scroll_text.implicitWidth, dot_a.implicitWidth,
                                                               drag_text.implicitWidth, key_cap.chip_width,
                                                               close_text.implicitWidth)

    x: (card_width - bar_width) / 2
    y: viewport_height - 30 - 14
    width: bar_width
    height: 30
    radius: 999
    color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
    border.width: 1
    border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")

    Row {
        x: 14
        height: 30
        spacing: 6

        Item {
            width: 14
            height: 30
            TintedIcon {
                y: 8
                width: 14
                height: 14
                name: "mouse-pointer-2"
                color: bar.dot_color
                Accessible.role: Accessible.Graphic
            }
        }
        Text {
            id: scroll_text
            height: 30
            text: qsTr("Lăn chuột: thu phóng")
            font.family: Theme.font_body
            font.pixelSize: 13
            color: bar.text_color
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: dot_a
            height: 30
            text: "·"
            font.family: Theme.font_body
            font.pixelSize: 13
            color: bar.dot_color
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: drag_text
            height: 30
            text: qsTr("Kéo: di chuyển")
            font.family: Theme.font_body
            font.pixelSize: 13
            color: bar.text_color
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            height: 30
            text: "·"
            font.family: Theme.font_body
            font.pixelSize: 13
            color: bar.dot_color
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            width: key_cap.chip_width
            height: 30
            ShortcutChip {
                id: key_cap
                y: 5
                text: "Esc"
                min_width: 0
            }
        }
        Text {
            id: close_text
            height: 30
            text: qsTr("đóng")
            font.family: Theme.font_body
            font.pixelSize: 13
            color: bar.text_color
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
