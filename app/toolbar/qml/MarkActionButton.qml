import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// Duplicate or Delete of the style panel's action row: a 30 × 34 icon button.
Rectangle {
    id: button

    property string icon_name: "copy"
    property color icon_color: Theme.fg
    property string label: ""
    readonly property alias base: base
    signal activated()

    y: 0
    width: 30
    height: 34
    radius: 14
    border.width: 1
    border.color: Theme.line
    color: touch.containsMouse ? Theme.hover : Theme.bg

    TintedIcon {
        x: 7
        y: 9
        width: 16
        height: 16
        name: button.icon_name
        color: button.icon_color
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
    ButtonBase {
        id: base
        width: 30
        height: 34
        radius: 14
        accessible_label: button.label
        onClicked: button.activated()
    }
}
