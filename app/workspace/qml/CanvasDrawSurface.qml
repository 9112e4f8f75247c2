// The slide's pointer surface for every tool but "select" (workspace slot 20):
// a press begins the tool's gesture, moves extend it (or erase), a release
// commits it. Positions go out in slide percent.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

MouseArea {
    id: surface
    objectName: "canvas_draw_surface"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    enabled: true
    acceptedButtons: Qt.AllButtons

    function x_percent(px) { return WorkspaceRules.slide_percent(px, surface.workspace.slide_view_width) }
    function y_percent(py) { return WorkspaceRules.slide_percent(py, surface.workspace.slide_view_height) }

    onPressed: mouse => AppBridge.begin_tool_gesture(WorkspaceRules.tool_gesture_index(AppBridge.tool),
                                                     x_percent(mouse.x), y_percent(mouse.y))
    onPositionChanged: mouse => {
        if (AppBridge.drawing_active || AppBridge.tool === "eraser")
            AppBridge.tool_gesture_move(x_percent(mouse.x), y_percent(mouse.y))
    }
    // A press is committed exactly once: by its release, its cancel, or the
    // surface going away under it (the tool set to "select" mid-stroke).
    property bool holding: false
    function finish() {
        if (!holding)
            return
        holding = false
        AppBridge.commit_drawn_mark()
    }
    onPressedChanged: if (pressed) holding = true
    onReleased: finish()
    onCanceled: finish()
    Component.onDestruction: finish()
}
