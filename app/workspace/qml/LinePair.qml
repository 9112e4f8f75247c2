// One corner bracket of the safe-area frame: two 20 px lines along the box's
// sides that face the slide's corner. The vertical arm stops short of the
// corner pixel the horizontal one covers, so the host's opacity, applied to
// each arm on its own, looks the same as one group.
import QtQuick
import Quillmere.Workspace

Item {
    id: pair
    objectName: "line_pair"
    property Item workspace
    property var row: ({ right: 0, bottom: 0 })

    readonly property bool at_right: Math.abs(row.right) >= 1e-6
    readonly property bool at_bottom: Math.abs(row.bottom) >= 1e-6
    readonly property rect box: WorkspaceRules.line_pair_box(row.right, row.bottom, workspace.slide_view_width,
                                                             workspace.slide_view_height)
    x: box.x
    y: box.y
    width: 20
    height: 20

    Rectangle {
        objectName: "line_pair_vertical"
        x: pair.at_right ? 19 : 0
        y: pair.at_bottom ? 0 : 1
        width: 1
        height: 19
        color: "#b8c2d1"
    }
    Rectangle {
        objectName: "line_pair_horizontal"
        x: 0
        y: pair.at_bottom ? 19 : 0
        width: 20
        height: 1
        color: "#b8c2d1"
    }
}
