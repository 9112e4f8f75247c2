// The page-drag ghost (layer 0): a small card with the dragged page's
// thumbnail centred on the pointer. At creation it records the displayed
// slide's rectangle as the drop target; a release over it ends the drag.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Renderer

Item {
    id: ghost
    objectName: "page_drag_ghost"

    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real catch_width: root_window ? root_window.width : 0
    readonly property real catch_height: root_window ? root_window.height : 0
    readonly property real target_x: (root_window ? root_window.slide_view_x : 0) + (AppBridge.presenting ? 0 : 152)
    readonly property real target_y: (root_window ? root_window.slide_view_y : 0) + (AppBridge.presenting ? 0 : 144)
    readonly property real target_width: root_window ? root_window.slide_view_width : 0
    readonly property real target_height: root_window ? root_window.slide_view_height : 0

    x: 0
    y: 0
    width: catch_width
    height: catch_height

    // Copied once: a resize during the same drag does not move the target.
    Component.onCompleted: {
        PageDragState.drop_x = target_x
        PageDragState.drop_y = target_y
        PageDragState.drop_width = target_width
        PageDragState.drop_height = target_height
    }

    MouseArea {
        objectName: "page_drag_catch"
        x: 0
        y: 0
        width: ghost.catch_width
        height: ghost.catch_height
        cursorShape: Qt.ClosedHandCursor
        onPositionChanged: mouse => {
            if (PageDragState.dragging) {
                PageDragState.x = mouse.x
                PageDragState.y = mouse.y
            }
        }
        onReleased: PageDragState.finish_page_drag()
    }

    Item {
        objectName: "page_drag_card"
        opacity: 0.9
        x: PageDragState.x - 30
        y: PageDragState.y - 21
        width: 60
        height: 42.4

        Rectangle {
            objectName: "page_drag_card_face"
            width: 60
            height: 42.4
            radius: 3
            border.width: 2
            border.color: "#1f5faf"
            color: Theme.mode === 1 ? "#161a23" : Theme.mode === 2 ? "#000000" : "#ffffff"

            ProgramImage {
                width: 60
                height: 42.4
                image: PageDragState.image
                smooth: true
                Accessible.role: Accessible.Graphic
            }
        }
    }
}
