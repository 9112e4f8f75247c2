// The desk while editing (workspace slot 9): a click clears the selected
// page and mark.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

MouseArea {
    objectName: "desk_deselect_area"
    property Item workspace

    x: 0
    y: 0
    width: workspace.desk_width
    height: workspace.desk_height
    enabled: true
    acceptedButtons: Qt.LeftButton
    onClicked: {
        UiTools.debug_line("DESK-DESELECT")
        AppBridge.selected_page = -1
        if (AppBridge.selected_mark >= 0)
            AppBridge.select_mark(-1)
    }
}
