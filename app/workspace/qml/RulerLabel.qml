// The number of one major tick, in output pixels: left of the tick on the
// horizontal ruler, turned to read upwards on the vertical one. Shown only
// where it keeps clear of the ruler's end and of the marker's badges. One
// text item with no box around it: a ruler has a dozen of them.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace

Text {
    id: label
    objectName: "ruler_label"
    property Item workspace
    property bool vertical: false
    property int value: 0

    readonly property int output_size: vertical ? AppBridge.output_height : AppBridge.output_width
    readonly property real view_length: vertical ? workspace.slide_view_height : workspace.slide_view_width
    readonly property real pos: WorkspaceRules.ruler_tick_pos(value, output_size, view_length)
    readonly property bool label_shown: WorkspaceRules.ruler_label_shown(
        value, output_size, AppBridge.output_width, view_length,
        vertical ? workspace.ruler_v_end_label_shown : workspace.ruler_h_end_label_shown, vertical,
        vertical ? workspace.ruler_v_marker_shown : workspace.ruler_h_marker_shown,
        vertical ? FrameDragState.frame_y : FrameDragState.frame_x,
        vertical ? FrameDragState.frame_height : FrameDragState.frame_width)
    readonly property real label_width: implicitWidth

    visible: label_shown
    // Horizontal: right edge 4 px left of the tick, 5 px below the ruler's top.
    // Vertical: a 14 px box centred 8 px left of the tick's end, ending 4 px above it.
    x: vertical ? 9 - label_width / 2 : pos - 4 - label_width
    y: vertical ? pos - 11 - label_width / 2 : 5
    width: label_width
    height: vertical ? 14 : Math.max(implicitHeight, contentHeight)
    rotation: vertical ? -90 : 0

    text: String(value)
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
