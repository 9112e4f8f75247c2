import QtQuick
import Quillmere.Ui
import Quillmere.Renderer

// The main window's shared tooltip: one line of `tooltip_text` in a bordered
// bubble, 40 px left of and above the control that published it. It fades in
// once, after a pause, when it is created; moves and new texts apply at once.
Item {
    id: bubble
    objectName: "tooltip_bubble"

    property bool appeared: false
    readonly property real bubble_x: ToolRules.bubble_x(AppBridge.tooltip_x, AppBridge.presenting)
    readonly property real text_width: label.implicitWidth

    x: bubble_x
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
        objectName: "tooltip_shadow"
        x: 0
        y: 0
        width: bubble.width
        height: 28
        radius: Theme.r_sm
        offset_x: 0
        offset_y: 4
        blur: 16
        color: Theme.shadow_2
    }

    Rectangle {
        objectName: "tooltip_card"
        x: 0
        y: 0
        width: bubble.width
        height: 28
        radius: 14
        color: Theme.bg
        border.width: Theme.mode === 2 ? 2 : 1
        border.color: Theme.mode === 2 ? Theme.fg : Theme.line
    }

    Text {
        id: label
        objectName: "tooltip_label"
        x: 10
        y: 0
        width: bubble.text_width
        height: 28
        text: AppBridge.tooltip_text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.fg
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
