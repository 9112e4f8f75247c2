import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// Fill of closed shapes: the swatch copies the stroke colour into the fill
// colour; the toggle turns the fill on and off.
Item {
    id: row

    readonly property real min_width: 30 + fill_colour_label.implicitWidth + fill_label.implicitWidth + 56 + 4 * 6
    readonly property alias swatch: swatch
    readonly property alias toggle: toggle

    implicitHeight: 24
    height: 24

    Rectangle {
        id: swatch
        objectName: "fill_swatch"
        x: 0
        y: 0
        width: 30
        height: 22
        radius: 5
        color: AppBridge.fill_color
        readonly property alias base: swatch_base

        MouseArea {
            anchors.fill: parent
            onClicked: AppBridge.fill_color = AppBridge.stroke_color
        }
        ButtonBase {
            id: swatch_base
            width: 30
            height: 22
            radius: 5
            accessible_label: qsTr("Màu nền = màu nét")
            onClicked: AppBridge.fill_color = AppBridge.stroke_color
        }
    }

    Text {
        id: fill_colour_label
        x: 36
        y: 0
        height: row.height
        text: qsTr("Màu nền")
        font.pixelSize: 13
        color: Theme.fg_soft
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: fill_label
        x: toggle.x - 6 - implicitWidth
        y: 0
        height: row.height
        text: qsTr("Nền")
        font.pixelSize: 13
        color: Theme.fg_soft
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ToggleChip {
        id: toggle
        objectName: "fill_toggle"
        x: row.width - 56
        y: 0
        width: 56
        on: AppBridge.fill_enabled
        caption: AppBridge.fill_enabled ? qsTr("Bật") : qsTr("Tắt")
        label: qsTr("Nền bật/tắt")
        onToggled: AppBridge.fill_enabled = !AppBridge.fill_enabled
    }
}
