// The marker's second badge: where the selected page ends along the ruler, in
// output pixels, just inside the band's far end.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace

Item {
    id: end_badge
    objectName: "ruler_marker_end_badge"
    property Item workspace
    property bool vertical: false
    property real band_length: 0

    readonly property real label_width: number.implicitWidth
    readonly property real badge_x: (band_length - 3) - (label_width + 10)
    readonly property real badge_y: (band_length - 3) - (label_width + 10) / 2 - 8
    readonly property string text: number.text

    x: vertical ? 12 - (label_width + 10) / 2 : badge_x
    y: vertical ? badge_y : 4
    width: label_width + 10
    height: 16
    rotation: vertical ? -90 : 0

    Rectangle {
        objectName: "ruler_marker_end_pill"
        x: 0
        y: 0
        width: end_badge.label_width + 10
        height: 16
        radius: 8
        color: UiTools.pick(Theme.mode, "#1f5faf", "#1f5faf", "#000000")
        border.color: UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
        border.width: Theme.mode === 2 ? 1 : 0

        Text {
            id: number
            x: 5
            y: 0
            width: end_badge.label_width
            height: 16
            text: end_badge.vertical
                  ? WorkspaceRules.marker_end_text(AppBridge.output_height, FrameDragState.frame_y,
                                                   FrameDragState.frame_height, end_badge.workspace.slide_view_height)
                  : WorkspaceRules.marker_end_text(AppBridge.output_width, FrameDragState.frame_x,
                                                   FrameDragState.frame_width, end_badge.workspace.slide_view_width)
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
