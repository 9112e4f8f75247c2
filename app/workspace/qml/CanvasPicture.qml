// The cube change's snapshot over the whole slide (workspace slot 19).
import QtQuick
import Quillmere.Bridge
import Quillmere.Renderer

ProgramImage {
    objectName: "canvas_picture"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    image: AppBridge.cube_snapshot
    fill_mode: 0
    Accessible.role: Accessible.Graphic
}
