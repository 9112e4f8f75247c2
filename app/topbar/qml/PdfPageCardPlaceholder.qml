import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// Stands in for a thumbnail that has not arrived: a breathing image icon.
Rectangle {
    id: placeholder

    property real pulse: 0

    width: 94
    height: 56
    color: UiTools.pick(Theme.mode, "#f4f6fa", "#1d222d", "#000000")

    Item {
        x: 37
        y: 18
        width: 20
        height: 20
        opacity: 0.35 + 0.5 * placeholder.pulse
        TintedIcon {
            Accessible.role: Accessible.Graphic
            width: 20
            height: 20
            name: "image"
            color: UiTools.pick(Theme.mode, "#98a2b3", "#64748b", "#ffffff")
        }
    }

    // Alternating 0 -> 1 -> 0, 900 ms each way, ease-in-out, for ever.
    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        NumberAnimation {
            target: placeholder; property: "pulse"; from: 0; to: 1; duration: 900
            easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: placeholder; property: "pulse"; from: 1; to: 0; duration: 900
            easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
}
