// The numbered badges of the current slide's marks (workspace slot 18).
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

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

            // Every badge painted in one picture; a highlighted one is a
            // MarkBadge of its own until it is back at rest.
            BadgeSheet {
                objectName: "mark_badge_repeater"
                width: badges.width
                height: badges.height
                model: AppBridge.mark_rows_a
                slide_w: badges.width
                slide_h: badges.height
                selected_mark: AppBridge.selected_mark
                hover_mark: AppBridge.hover_mark
                takes_pointer: AppBridge.tool === "select"
                live_delegate: Component {
                    MarkBadge {
                        workspace: badges.workspace
                        takes_pointer: false
                    }
                }
                // As each badge's own area would: changes only, never the first value.
                onBadge_entered: id => AppBridge.hover_mark = id
                onBadge_left: id => {
                    if (AppBridge.hover_mark === id)
                        AppBridge.hover_mark = -1
                }
                onBadge_clicked: id => AppBridge.select_mark(id)
            }
        }
    }
}
