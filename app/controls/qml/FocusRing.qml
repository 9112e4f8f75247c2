import QtQuick
import Quillmere.Bridge

// A focused control's ring: 2 px in the ring colour and, in the light theme,
// a white 2 px ring inside it.
Rectangle {
    property real base_radius: 14

    color: "transparent"
    border.width: 2
    border.color: Theme.c_ring
    radius: base_radius

    Rectangle {
        x: 2
        y: 2
        width: parent.width - 4
        height: parent.height - 4
        visible: Theme.mode === 0
        color: "transparent"
        border.width: 2
        border.color: "#ffffff"
        radius: Math.max(0, parent.radius - 2)
    }
}
