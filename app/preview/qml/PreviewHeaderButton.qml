// A button of the page preview's header: an icon button (zoom out, zoom in,
// close) or a labelled one (Fit, Add to slide). Its action is the owner's;
// Escape on it closes the preview.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Preview
import Quillmere.Renderer

Item {
    id: button

    property string label: ""
    property string icon_name: ""
    // "plain", "fit" or "add".
    property string kind: "plain"
    property bool active: true
    readonly property bool hovered: area.containsMouse
    readonly property bool has_label: label !== ""
    readonly property bool high_contrast: Theme.mode === 2
    readonly property alias area: area
    readonly property alias base: base
    readonly property alias body: body
    readonly property alias label_text: label_text

    signal activated()

    width: PreviewRules.header_button_width(has_label, label_text.implicitWidth)
    height: 36
    opacity: kind === "fit" && !active ? 0.45 : 1
    Behavior on opacity { NumberAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

    Rectangle {
        id: body
        width: button.width
        height: 36
        radius: 999
        color: button.kind === "add"
               ? (button.hovered && !button.high_contrast ? Qt.darker(Theme.c_btn, 1.12) : Theme.c_btn)
               : (button.hovered ? Theme.hover : "transparent")
        border.width: button.high_contrast ? 2 : button.kind === "fit" ? 1 : 0
        border.color: button.high_contrast ? (button.hovered ? Theme.c_ring : Theme.c_txt) : Theme.line
        Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

        MouseArea {
            id: area
            width: button.width
            height: 36
            // An inactive button still takes its clicks, so they never reach the
            // backdrop beneath and close the preview.
            hoverEnabled: true
            cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (button.active) button.activated()
        }

        ButtonBase {
            id: base
            width: button.width
            height: 36
            radius: 999
            enabled: button.active
            escape_enabled: true
            accessible_label: button.label
            onClicked: button.activated()
            onEscape_pressed: PreviewRules.close_preview()
        }

        // Centred icon, while the label is empty.
        Loader {
            x: (button.width - 16) / 2
            y: 10
            width: 16
            height: 16
            active: !button.has_label
            sourceComponent: TintedIcon {
                width: 16
                height: 16
                name: button.icon_name
                color: Theme.fg
                Accessible.role: Accessible.Graphic
            }
        }

        // Label row: padding 12 | icon 16 | 6 | label | 16.
        Item {
            visible: button.has_label
            width: button.width
            height: 36
            TintedIcon {
                x: 12
                y: 10
                width: 16
                height: 16
                name: button.icon_name
                color: button.high_contrast ? "#1aebff" : button.kind === "add" ? "#ffffff" : Theme.fg
                Accessible.role: Accessible.Graphic
            }
            Text {
                id: label_text
                x: 12 + 16 + 6
                y: 0
                height: 36
                text: button.label
                font.family: Theme.font_body
                font.pixelSize: 13
                font.weight: button.kind === "add" ? 600 : 500
                verticalAlignment: Text.AlignVCenter
                color: button.high_contrast ? Theme.c_txt : button.kind === "add" ? Theme.c_on : Theme.fg
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
