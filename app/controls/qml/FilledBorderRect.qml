// A box whose fill reaches its outer edge, with its border drawn above the
// fill. Qt's Rectangle ends the fill at the border's inner edge, so a
// translucent border (the toast's white-at-12 % edge) would show what lies
// behind the box instead of the fill. Set edge_color and edge_width instead
// of border.color and border.width.
import QtQuick

Rectangle {
    id: box

    property color edge_color: "transparent"
    property real edge_width: 0
    readonly property alias edge: edge

    Rectangle {
        id: edge
        objectName: "filled_border_edge"
        anchors.fill: parent
        z: 1
        color: "transparent"
        radius: box.radius
        antialiasing: box.antialiasing
        border.color: box.edge_color
        border.width: box.edge_width
    }
}
