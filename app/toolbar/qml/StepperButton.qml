import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// A 24 px minus or plus button of a stepper: pointer click and key activation
// run `stepped`; hovering publishes its tooltip. No hover or pressed look.
Rectangle {
    id: button

    property string icon_name: "minus"
    property string label: ""
    readonly property alias hovered: touch.containsMouse
    readonly property alias base: base
    signal stepped()

    width: 24
    height: 24
    radius: 14
    color: Theme.hover

    TintedIcon {
        x: 5
        y: 5
        width: 14
        height: 14
        name: button.icon_name
        color: Theme.fg
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.stepped()
    }

    ButtonBase {
        id: base
        width: 24
        height: 24
        radius: 14
        accessible_label: button.label
        onClicked: button.stepped()
    }

    TooltipSource {
        hovered: touch.containsMouse
        text: button.label
        anchor: button
    }
}
