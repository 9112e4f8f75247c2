// The hover card of the PDF page strip (layer 3): names the page under the
// pointer, its title and whether it is on the current slide, with a tail
// pointing up at the page's card. Takes no input; fades in a quarter of a
// second after it is made and then follows the hovered page without a new
// entrance.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Preview
import Quillmere.Renderer

Item {
    id: hover_card
    objectName: "page_hover_card"

    // Turned true by the main window right after it made the card.
    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real hover_x: root_window && root_window.page_hover_x !== undefined ? root_window.page_hover_x : 0
    readonly property bool on_slide: root_window && root_window.hovered_page_on_slide !== undefined
                                     ? root_window.hovered_page_on_slide : false
    readonly property string name_text: PreviewRules.hover_name(AppBridge.hover_page, AppBridge.hover_page_label,
                                                                AppBridge.ui_language)
    readonly property var title_rule: PreviewRules.hover_title(AppBridge.hover_page_label,
                                                               AppBridge.hover_page_title, AppBridge.ui_language)
    readonly property real card_width: PreviewRules.hover_card_width(name_label.implicitWidth, on_slide,
                                                                      tag_metrics.advanceWidth,
                                                                      title_label.implicitWidth)
    readonly property real card_x: PreviewRules.hover_card_x(window_width, card_width, hover_x)
    readonly property bool tail_shown: PreviewRules.hover_tail_shown(hover_x, card_x, card_width)
    readonly property real tail_d: hover_x - card_x
    readonly property alias card_group: card_group
    readonly property alias name_label: name_label
    readonly property alias title_label: title_label
    readonly property alias tag_loader: tag_loader
    readonly property alias tail_loader: tail_loader
    readonly property alias fade: fade

    x: 0
    y: 0

    TextMetrics {
        id: tag_metrics
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 600
        font.letterSpacing: 0.8
        text: qsTr("· TRÊN TRANG NÀY")
    }

    Item {
        id: card_group
        x: hover_card.card_x
        y: hover_card.appeared ? 151 : 147
        width: hover_card.card_width
        height: 48
        opacity: hover_card.appeared ? 1 : 0
        Behavior on opacity {
            SequentialAnimation {
                id: fade
                PauseAnimation { duration: 250 }
                NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
        }
        Behavior on y {
            SequentialAnimation {
                PauseAnimation { duration: 250 }
                NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
        }

        BoxShadow {
            width: hover_card.card_width
            height: 48
            radius: Theme.r_sm
            offset_x: 0
            offset_y: 6
            blur: 20
            spread: 0
            color: Theme.shadow_2
        }

        Rectangle {
            width: hover_card.card_width
            height: 48
            radius: 14
            color: Theme.bg
            border.width: Theme.mode === 2 ? 2 : 1
            border.color: Theme.mode === 2 ? Theme.fg : Theme.line
        }

        Loader {
            id: tail_loader
            objectName: "hover_card_tail"
            active: hover_card.tail_shown
            sourceComponent: Item {
                Rectangle {
                    x: hover_card.tail_d - 6
                    y: -6
                    width: 12
                    height: 12
                    rotation: 45
                    color: Theme.bg
                    border.width: Theme.mode === 2 ? 2 : 1
                    border.color: Theme.mode === 2 ? Theme.fg : Theme.line
                }
                Rectangle {
                    x: hover_card.tail_d - 10
                    y: Theme.mode === 2 ? 2 : 1
                    width: 20
                    height: 9
                    color: Theme.bg
                }
            }
        }

        Row {
            x: 14
            y: 6
            width: hover_card.card_width - 28
            height: 16
            spacing: 6

            Text {
                id: name_label
                objectName: "hover_card_name"
                width: Math.min(implicitWidth, 320)
                height: 16
                text: hover_card.name_text
                textFormat: Text.PlainText
                font.family: Theme.font_mono
                font.pixelSize: 12
                font.weight: 700
                font.letterSpacing: 0.4
                color: Theme.c_txt
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                id: tag_loader
                active: hover_card.on_slide
                sourceComponent: Text {
                    objectName: "hover_card_tag"
                    height: 16
                    text: tag_metrics.text
                    font.family: Theme.font_mono
                    font.pixelSize: 12
                    font.weight: 600
                    font.letterSpacing: 0.8
                    color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Text {
            id: title_label
            objectName: "hover_card_title"
            x: 14
            y: 24
            width: Math.min(hover_card.card_width - 28, 260)
            height: 18
            text: hover_card.title_rule.text
            textFormat: Text.PlainText
            font.family: Theme.font_body
            font.pixelSize: 13
            font.weight: 500
            font.letterSpacing: hover_card.title_rule.letter_spacing
            color: hover_card.title_rule.secondary ? UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                                                   : Theme.fg
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
