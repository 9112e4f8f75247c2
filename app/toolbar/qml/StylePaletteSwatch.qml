import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// One 28 px colour disc of the style panel's palette; the disc of the current
// stroke colour wears a ring. Choosing it writes the stroke colour only.
FilledBorderRect {
    id: swatch

    property color swatch_color: "#000000"
    property int index: 0
    readonly property bool is_current: UiTools.same_color(swatch_color, AppBridge.stroke_color)
    readonly property alias base: base
    readonly property Item ring: ring_host.item as Item

    width: 28
    height: 28
    radius: 14
    color: swatch_color
    edge_width: 1.5
    edge_color: UiTools.pick(Theme.mode, UiTools.alpha("#000000", 0.16), UiTools.alpha("#ffffff", 0.4), Theme.fg)

    Loader {
        id: ring_host
        x: -3
        y: -3
        active: swatch.is_current
        sourceComponent: Rectangle {
            objectName: "palette_ring"
            width: 34
            height: 34
            radius: 17
            color: "transparent"
            border.width: 2
            border.color: Theme.c_ring
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: AppBridge.stroke_color = swatch.swatch_color
    }

    ButtonBase {
        id: base
        width: 28
        height: 28
        radius: 14
        accessible_label: qsTr("Chọn màu")
        onClicked: AppBridge.stroke_color = swatch.swatch_color
    }
}
