// The slide while presenting with the laser (workspace slot 23): moves place
// the laser dot and wake the presenting controls; presses go nowhere, so no
// drawing gesture begins.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

MouseArea {
    id: area
    objectName: "canvas_touch_c"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    enabled: true
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    function moved(px, py) {
        area.workspace.desk_pointer_moved()
        AppBridge.pointer_x_percent = WorkspaceRules.slide_percent(px, area.workspace.slide_view_width)
        AppBridge.pointer_y_percent = WorkspaceRules.slide_percent(py, area.workspace.slide_view_height)
    }
    // The pointer moving in is its first move over the area; the area
    // appearing under a resting pointer (the laser chosen mid-show) is no
    // move, and the dot stays where it was.
    PointerEntryWatch {
        id: entry
        target: area
    }
    onEntered: {
        if (!entry.still)
            moved(mouseX, mouseY)
    }
    onPositionChanged: mouse => moved(mouse.x, mouse.y)
}
