// One ruler of the desk, in output pixels along the slide's top edge or its
// left edge: all ticks drawn by one item, the numbers of the major ticks, the
// selected page's position marker and the output size at the far end.
// HorizontalRuler and VerticalRuler are its two turns.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Rectangle {
    id: ruler
    property Item workspace
    property bool vertical: false

    readonly property int output_size: vertical ? AppBridge.output_height : AppBridge.output_width
    readonly property real view_length: vertical ? workspace.slide_view_height : workspace.slide_view_width
    readonly property int tick_count: vertical ? workspace.ruler_v_tick_count : workspace.ruler_h_tick_count
    readonly property bool end_label_shown: vertical ? workspace.ruler_v_end_label_shown
                                                     : workspace.ruler_h_end_label_shown
    readonly property bool marker_shown: vertical ? workspace.ruler_v_marker_shown : workspace.ruler_h_marker_shown
    readonly property alias ticks: ticks

    x: vertical ? workspace.slide_view_x - 24 : workspace.slide_view_x
    y: vertical ? workspace.slide_view_y : workspace.slide_view_y - 24
    width: vertical ? 24 : workspace.slide_view_width
    height: vertical ? workspace.slide_view_height : 24
    color: UiTools.pick(Theme.mode, "#f4f6fa", "#1d222d", "#000000")
    border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
    border.width: 1
    radius: 0

    // Children are not clipped to the ruler.
    Item {
        id: scale
        objectName: ruler.vertical ? "ruler_v_scale" : "ruler_h_scale"
        x: 0
        y: 0
        width: ruler.vertical ? ruler.workspace.ruler_v_thickness : ruler.workspace.slide_view_width
        height: ruler.vertical ? ruler.workspace.slide_view_height : ruler.workspace.ruler_h_thickness

        RulerTicks {
            id: ticks
            objectName: ruler.vertical ? "ruler_v_ticks" : "ruler_h_ticks"
            x: 0
            y: 0
            width: scale.width
            height: scale.height
            vertical: ruler.vertical
            count: ruler.tick_count
            minor_step: WorkspaceRules.ruler_minor_step(AppBridge.output_width)
            major_step: WorkspaceRules.ruler_major_step(AppBridge.output_width)
            output_size: ruler.output_size
            length: ruler.view_length
            major_color: UiTools.pick(Theme.mode, "#98a2b3", "#64748b", "#ffffff")
            minor_color: UiTools.pick(Theme.mode, "#c5ccd8", "#3a4456", "#6fc3df")
        }
        Repeater {
            objectName: ruler.vertical ? "ruler_v_labels" : "ruler_h_labels"
            model: WorkspaceRules.ruler_major_values(ruler.output_size, AppBridge.output_width)
            delegate: RulerLabel {
                required property int modelData
                workspace: ruler.workspace
                vertical: ruler.vertical
                value: modelData
            }
        }
        Loader {
            objectName: ruler.vertical ? "ruler_v_marker_slot" : "ruler_h_marker_slot"
            active: ruler.marker_shown
            sourceComponent: Component {
                RulerPositionMarker {
                    workspace: ruler.workspace
                    vertical: ruler.vertical
                }
            }
        }
        Loader {
            objectName: ruler.vertical ? "ruler_v_end_slot" : "ruler_h_end_slot"
            active: ruler.end_label_shown
                    && !(ruler.vertical ? ruler.workspace.ruler_v_label_hits_marker(ruler.view_length - 34)
                                        : ruler.workspace.ruler_h_label_hits_marker(ruler.view_length - 34))
            sourceComponent: Component {
                RulerEndLabel {
                    workspace: ruler.workspace
                    vertical: ruler.vertical
                }
            }
        }
    }
}
