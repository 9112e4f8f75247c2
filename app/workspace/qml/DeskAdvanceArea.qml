// The desk while presenting with "select" (workspace slot 7): a click shows
// the next slide, a move wakes the presenting controls.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

MouseArea {
    id: area
    objectName: "desk_advance_area"
    property Item workspace

    x: 0
    y: 0
    width: workspace.desk_width
    height: workspace.desk_height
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
