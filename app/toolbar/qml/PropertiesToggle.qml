// The stroke pill of the rail: a sample of the stroke colour as thick as the
// stroke (1..6 px), the width read-out and a chevron. It opens and closes the
// style panel; a pointer click closes the open pop-ups first.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

Rectangle {
    id: toggle

    property Item tool_bar: null
    readonly property bool hovered: touch.containsMouse
    readonly property alias button: base
    readonly property alias sample: sample
    readonly property alias readout: readout
    readonly property alias chevron: chevron
    readonly property real content_width: readout.width + 44

    width: 136
    height: 40
    radius: height / 2
    border.width: 1
    border.color: Theme.line
    color: hovered ? Theme.hover : Theme.bg
    Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (toggle.tool_bar)
                toggle.tool_bar.close_popups()
            AppBridge.style_panel_open = !AppBridge.style_panel_open
        }
    }

    ButtonBase {
        id: base
        width: 136
        height: 40
        radius: 999
        accessible_label: qsTr("Thuộc tính")
        onClicked: AppBridge.style_panel_open = !AppBridge.style_panel_open
    }

    Item {
        id: row
        x: (toggle.width - toggle.content_width) / 2
        y: 0
        width: toggle.content_width
        height: 40

        Rectangle {
            id: sample
            x: 0
            width: 14
            height: ToolRules.sample_height(AppBridge.stroke_width)
            y: (40 - height) / 2
            radius: height / 2
            // The colour's own alpha; the stroke opacity is not applied.
            color: AppBridge.stroke_color
        }

        Text {
            id: readout
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            x: 22
            y: 0
            width: implicitWidth
            height: 40
            text: ToolRules.width_readout(AppBridge.stroke_width)
            textFormat: Text.PlainText
            font.family: Theme.font_mono
            font.pixelSize: 13
            font.weight: 600
            verticalAlignment: Text.AlignVCenter
            color: Theme.fg
        }

        TintedIcon {
            id: chevron
            Accessible.role: Accessible.Graphic
            x: readout.x + readout.width + 8
            y: 13
            width: 14
            height: 14
            name: "chevron-down"
            color: Theme.muted
        }
    }
}
