// The slide's glow on the dark desk while editing (workspace slot 1).
import QtQuick
import Quillmere.Controls
import Quillmere.Renderer

BoxShadow {
    id: glow
    objectName: "slide_shadow"
    property Item workspace

    x: workspace.slide_view_x
    y: workspace.slide_view_y
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    radius: 4
    offset_x: 0
    offset_y: 0
    blur: 72
    color: UiTools.alpha("#8fa3c4", 0.2)

    Rectangle {
        objectName: "slide_shadow_fill"
        x: 0
        y: 0
        width: glow.workspace.slide_view_width
        height: glow.workspace.slide_view_height
        color: UiTools.alpha("#8fa3c4", 0.3)
        radius: 4
        border.width: 0
    }
}
