import QtQuick

// The white inner ring of a focused control in the light theme.
Rectangle {
    property real base_width: 0
    property real base_height: 0
    property real base_radius: 14

    x: 2
    y: 2
    width: base_width - 4
    height: base_height - 4
    color: "transparent"
    border.width: 2
    border.color: "#ffffff"
    radius: Math.max(0, base_radius - 2)
}
