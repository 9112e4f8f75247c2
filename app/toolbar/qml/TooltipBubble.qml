// The shared tooltip (layer 8): whatever text a control publishes in
// tooltip_text, in a small bordered pill at tooltip_x (160, or 8 while
// presenting, for a negative x; moved left where it would run past the
// window's right edge), 14 px above tooltip_y. Only a new bubble
// fades in (after 400 ms, over 120 ms); later changes of the text or position
// reach the shown bubble at once. No input.
import QtQuick
import Quillmere.Bridge
import Quillmere.Toolbar
import Quillmere.Renderer

Item {
    id: bubble
    objectName: "tooltip_bubble"

    // Set by the layer slot right after the bubble is stored.
    property bool appeared: false
    // Kept inside the window: a long text near the right edge moves left.
    readonly property real bubble_x: ToolRules.bubble_x(AppBridge.tooltip_x, AppBridge.presenting, width,
                                                        Window.width)
    // The text's natural single-line width, unlimited.
    readonly property real text_width: label.implicitWidth
    readonly property alias label: label
    readonly property alias frame: frame
    readonly property alias shadow: shadow

    x: bubble_x
    // Not clamped: a tooltip near the top runs past the window's edge.
    y: AppBridge.tooltip_y - 14
    width: text_width + 20
    height: 28
    opacity: appeared ? 1 : 0

    Behavior on opacity {
        SequentialAnimation {
            PauseAnimation { duration: 400 }
            NumberAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }

    BoxShadow {
        id: shadow
        objectName: "tooltip_shadow"
        x: 0
        y: 0
        width: bubble.width
        height: 28
        radius: Theme.r_sm
        offset_x: 0
        offset_y: 4
        blur: 16
        spread: 0
        color: Theme.shadow_2
    }

    Rectangle {
        id: frame
        objectName: "tooltip_card"
        x: 0
        y: 0
        width: bubble.width
        height: 28
        radius: 14
        // #ffffff, #161a23, #000000
        color: Theme.bg
        border.width: Theme.mode === 2 ? 2 : 1
        // #e3e7ef, #2b3341, #ffffff
        border.color: Theme.mode === 2 ? Theme.fg : Theme.line

        Text {
            id: label
            objectName: "tooltip_label"
            x: 10
            y: 0
            width: bubble.text_width
            height: 28
            text: AppBridge.tooltip_text
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideNone
            font.family: Theme.font_body
            font.pixelSize: 12
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            // #1b2433, #e6eaf2, #ffffff
            color: Theme.fg
            Accessible.role: Accessible.StaticText
            Accessible.name: AppBridge.tooltip_text
        }
    }
}
