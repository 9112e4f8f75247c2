// A faint rim 1 px around the slide on the dark desk (workspace slot 10).
import QtQuick

Rectangle {
    objectName: "workspace_box"
    property Item workspace

    x: workspace.slide_view_x - 1
    y: workspace.slide_view_y - 1
    width: workspace.slide_view_width + 2
    height: workspace.slide_view_height + 2
    color: "#38ffffff"
    radius: 5
    border.width: 0
}
