// Where the selected placed page lies along a ruler: a translucent band with
// a line at each end, a badge with its start in output pixels and, for a frame
// at least 80 px long, a badge with its end.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace

Rectangle {
    id: marker
    objectName: "ruler_position_marker"
    property Item workspace
    property bool vertical: false

    readonly property real frame_start: vertical ? FrameDragState.frame_y : FrameDragState.frame_x
    readonly property real frame_extent: vertical ? FrameDragState.frame_height : FrameDragState.frame_width
    readonly property real view_length: vertical ? workspace.slide_view_height : workspace.slide_view_width
    readonly property int output_size: vertical ? AppBridge.output_height : AppBridge.output_width
    readonly property real band_length: WorkspaceRules.marker_band_length(view_length, frame_start, frame_extent)
    readonly property real badge_text_width: start_text.implicitWidth
    readonly property bool end_badge_shown: WorkspaceRules.marker_end_badge_shown(frame_extent)
    readonly property color edge_color: UiTools.pick(Theme.mode, "#1f5faf", "#6fa0e6", "#f38518")

    x: vertical ? 0 : Math.max(frame_start, 0)
    y: vertical ? Math.max(frame_start, 0) : 0
    width: vertical ? 24 : band_length
    height: vertical ? band_length : 24
    color: UiTools.alpha("#1f5faf", 0.14)

    Rectangle {
        objectName: "ruler_marker_start_line"
        x: 0
        y: 0
        width: marker.vertical ? 24 : 1
        height: marker.vertical ? 1 : 24
        color: marker.edge_color
    }
    Rectangle {
        objectName: "ruler_marker_end_line"
        x: marker.vertical ? 0 : marker.band_length - 1
        y: marker.vertical ? marker.band_length - 1 : 0
        width: marker.vertical ? 24 : 1
        height: marker.vertical ? 1 : 24
        color: marker.edge_color
    }
    // Turned a quarter on the vertical ruler, about its centre.
    Item {
        objectName: "ruler_marker_start_transform"
        x: marker.vertical ? 12 - (marker.badge_text_width + 10) / 2 : 3
        y: marker.vertical ? (marker.badge_text_width + 10) / 2 - 5 : 4
        width: marker.badge_text_width + 10
        height: 16
        rotation: marker.vertical ? -90 : 0

        Rectangle {
            objectName: "ruler_marker_start_badge"
            x: 0
            y: 0
            width: marker.badge_text_width + 10
            height: 16
            radius: 8
            color: UiTools.pick(Theme.mode, "#1f5faf", "#1f5faf", "#000000")
            border.color: UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
            border.width: Theme.mode === 2 ? 1 : 0

            Text {
                id: start_text
                objectName: "ruler_marker_start_text"
                x: 5
                y: 0
                width: marker.badge_text_width
                height: 16
                text: WorkspaceRules.marker_start_text(marker.output_size, marker.frame_start, marker.view_length)
                textFormat: Text.PlainText
                font.family: Theme.font_mono
                font.pixelSize: 12
                font.weight: 700
                verticalAlignment: Text.AlignVCenter
                color: UiTools.pick(Theme.mode, "#ffffff", "#ffffff", "#1aebff")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Loader {
        objectName: "ruler_marker_end_slot"
        active: marker.end_badge_shown
        sourceComponent: Component {
            RulerMarkerEndBadge {
                workspace: marker.workspace
                vertical: marker.vertical
                band_length: marker.band_length
            }
        }
    }
}
