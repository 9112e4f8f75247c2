// The desk while presenting with a tool other than "select" (workspace slot 8):
// a move wakes the presenting controls; clicks do nothing.
import QtQuick

MouseArea {
    id: area
    objectName: "desk_wake_area"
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
}
