// The empty slide under the pages and marks while editing (workspace slot 12):
// a click clears the selected page and mark.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

MouseArea {
    objectName: "canvas_deselect_area"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    enabled: true
    acceptedButtons: Qt.LeftButton
    onClicked: {
        UiTools.debug_line("CANVAS-DESELECT")
        AppBridge.selected_page = -1
        if (AppBridge.selected_mark >= 0)
            AppBridge.select_mark(-1)
    }
}
