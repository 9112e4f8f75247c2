// One work step: a numbered circle, its label and, after steps 1 and 2, a
// connector line. It fades in while settling 4 px upwards, 80 ms after the
// step before it.
import QtQuick

Item {
    id: step
    objectName: "mode_switch_step"
    required property string modelData
    required property int index
    readonly property bool current: index === 0
    readonly property bool has_connector: index < 2
    property bool shown: false
    readonly property alias circle: circle
    readonly property alias number: number
    readonly property alias label: label
    readonly property Item connector: connector_slot.item as Item

    width: 22 + 8 + label.implicitWidth + (has_connector ? 8 + 28 : 0)
    height: 22
    opacity: shown ? 1 : 0
    Component.onCompleted: shown = true

    component Entrance: SequentialAnimation {
        PauseAnimation { duration: 120 + 80 * step.index }
        NumberAnimation {
            duration: 260
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    Behavior on opacity { Entrance {} }

    Item {
        id: step_row
        x: 0
        y: step.shown ? 0 : 4
        width: step.width
        height: 22
        Behavior on y { Entrance {} }

        Rectangle {
            id: circle
            x: 0
            y: 0
            width: 22
            height: 22
            radius: 11
            color: step.current ? "#1f5faf" : "#ffffff"
            border.width: step.current ? 0 : 1.5
            border.color: "#c5ccd8"

            Text {
                id: number
                width: 22
                height: 22
                text: String(step.index + 1)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: "Noto Sans Mono"
                font.pixelSize: 12
                font.weight: 700
                color: step.current ? "#ffffff" : "#5b6573"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            id: label
            x: 30
            y: 0
            width: implicitWidth
            height: 22
            text: step.modelData
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            font.weight: 600
            color: "#1b2433"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            id: connector_slot
            x: label.x + label.implicitWidth + 8
            y: 0
            active: step.has_connector
            sourceComponent: Component { ModeSwitchConnector {} }
        }
    }
}
