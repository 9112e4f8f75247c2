// The safe-area corner marks of a slide with content (workspace slot 24).
import QtQuick
import Quillmere.Workspace

Item {
    id: host
    objectName: "line_pair_host"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height
    opacity: 0.55

    Repeater {
        objectName: "line_pair_repeater"
        model: WorkspaceRules.line_pair_rows()
        delegate: LinePair {
            required property var modelData
            workspace: host.workspace
            row: modelData
        }
    }
}
