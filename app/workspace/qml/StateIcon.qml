// The state tile: an image-plus on light blue, or a warning triangle on light
// red after a failed open.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace
import Quillmere.Renderer

Rectangle {
    id: tile
    objectName: "state_icon"
    readonly property bool failed: WorkspaceRules.failed_open(AppBridge.file_status)
    readonly property alias icon: icon

    y: 0
    width: 64
    height: 64
    radius: 20
    border.width: 1
    color: failed ? "#fdecea" : "#eaf1fb"
    border.color: failed ? "#f5c6c0" : "#d3e1f4"

    TintedIcon {
        id: icon
        objectName: "state_icon_image"
        x: 18
        y: 18
        width: 28
        height: 28
        name: tile.failed ? "triangle-alert" : "image-plus"
        color: tile.failed ? "#b42318" : "#1f5faf"
    }
}
