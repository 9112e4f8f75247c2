// The numbered badges of the current slide's marks (workspace slot 18).
import QtQuick
import Quillmere.Bridge

Item {
    id: badges
    objectName: "mark_badges"
    property Item workspace

    x: 0
    y: 0
    width: workspace.slide_view_width
    height: workspace.slide_view_height

    // The badges; while their still picture is shown (a stroke being drawn)
    // the group covers the slide clip on whole device pixels.
    readonly property alias still_target: group
    Item {
        id: group
        objectName: "mark_badge_group"
        readonly property rect area: badges.workspace.marks_still ? badges.workspace.pixel_aligned_clip(badges)
                                                                  : Qt.rect(0, 0, badges.width, badges.height)
        x: area.x
        y: area.y
        width: area.width
        height: area.height

        Item {
            x: -group.area.x
            y: -group.area.y
            width: badges.width
            height: badges.height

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
    }
}
