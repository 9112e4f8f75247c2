// The output size written at the far end of a ruler, 4 px before it.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Text {
    id: end_label
    objectName: "ruler_end_label"
    property Item workspace
    property bool vertical: false

    readonly property real label_width: implicitWidth

    x: vertical ? 9 - label_width / 2 : workspace.slide_view_width - 4 - label_width
    y: vertical ? workspace.slide_view_height - 4 - label_width / 2 - 7 : 5
    width: label_width
    height: vertical ? 14 : Math.max(implicitHeight, contentHeight)
    rotation: vertical ? -90 : 0

    text: String(vertical ? AppBridge.output_height : AppBridge.output_width)
    textFormat: Text.PlainText
    font.family: Theme.font_mono
    font.pixelSize: 12
    font.weight: 500
    horizontalAlignment: vertical ? Text.AlignHCenter : Text.AlignLeft
    verticalAlignment: vertical ? Text.AlignVCenter : Text.AlignTop
    color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
