// The slide while presenting with "select" (workspace slot 22): a click shows
// the next slide, a move wakes the presenting controls.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

MouseArea {
    id: area
    objectName: "canvas_touch_b"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    enabled: true
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    // The pointer coming in is its first move over the area.
    onEntered: area.workspace.desk_pointer_moved()
    onPositionChanged: area.workspace.desk_pointer_moved()
    onClicked: mouse => {
        if (mouse.button === Qt.LeftButton)
            SlideNav.slide_nav_go_to(WorkspaceRules.slide_target(SlideNav.current_slide, 1), 1)
    }
}
