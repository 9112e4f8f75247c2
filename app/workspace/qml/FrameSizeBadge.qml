// The selected page's size in output pixels, in a pill below the slide
// (workspace slot 3), when the frame sits too low for its own size label.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace

Rectangle {
    id: badge
    objectName: "frame_size_badge"
    property Item workspace

    readonly property int px_width: WorkspaceRules.frame_output_px(AppBridge.output_width, FrameDragState.frame_width,
                                                                   workspace.slide_view_width)
    readonly property int px_height: WorkspaceRules.frame_output_px(AppBridge.output_width, FrameDragState.frame_height,
                                                                     workspace.slide_view_width)
    readonly property string text: WorkspaceRules.size_badge_text(px_width, px_height)
    readonly property real pill_width: label.implicitWidth + 16

    x: WorkspaceRules.size_badge_x(workspace.slide_view, FrameDragState.frame_x, FrameDragState.frame_width, pill_width)
    y: WorkspaceRules.size_badge_y(workspace.slide_view)
    width: pill_width
    height: 22
    radius: 11
    border.width: 0
    color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#1aebff")

    Text {
        id: label
        objectName: "frame_size_badge_text"
        x: 0
        y: 0
        width: badge.pill_width
        height: 22
        text: badge.text
        textFormat: Text.PlainText
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.mode === 1 ? "#1b2433" : "#ffffff"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
