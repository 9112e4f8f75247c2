// The laser dot while presenting with the laser (workspace slot 21): 40 px,
// red fading out to its edge, centred on the laser position.
import QtQuick
import QtQuick.Shapes
import Quillmere.Bridge
import Quillmere.Workspace

Item {
    id: dot
    objectName: "canvas_box"
    property Item workspace

    readonly property rect box: WorkspaceRules.laser_dot(AppBridge.pointer_x_percent, AppBridge.pointer_y_percent,
                                                         workspace.slide_view)
    x: box.x
    y: box.y
    width: 40
    height: 40

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: 20
                centerY: 20
                centerRadius: 20
                focalX: 20
                focalY: 20
                GradientStop { position: 0; color: "#f2ff4028" }
                GradientStop { position: 1; color: "#00ff4028" }
            }
            startX: 0
            startY: 20
            PathArc { x: 40; y: 20; radiusX: 20; radiusY: 20 }
            PathArc { x: 0; y: 20; radiusX: 20; radiusY: 20 }
        }
    }
}
