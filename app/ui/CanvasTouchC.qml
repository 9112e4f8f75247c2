// The slide while presenting with the laser (workspace slot 23): moves place
// the laser dot and wake the presenting controls; presses go nowhere, so no
// drawing gesture begins.
import QtQuick
import Quillmere.Ui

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
    onPositionChanged: mouse => {
        area.workspace.desk_pointer_moved()
        AppBridge.pointer_x_percent = WorkspaceRules.slide_percent(mouse.x, area.workspace.slide_view_width)
        AppBridge.pointer_y_percent = WorkspaceRules.slide_percent(mouse.y, area.workspace.slide_view_height)
    }
}
