// The numbered badges of the current slide's marks (workspace slot 18).
import QtQuick
import Quillmere.Ui

Item {
    id: badges
    objectName: "mark_badges"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height

    Repeater {
        objectName: "mark_badge_repeater"
        model: AppBridge.mark_rows_a
        delegate: MarkBadge {
            workspace: badges.workspace
            row: model
            row_index: index
        }
    }
}
