import QtQuick
import Quillmere.Menus

// The click-away frame of a pop-up: four invisible strips around one hole,
// the anchor. A click on a strip asks the owner to close; a click in the hole
// reaches whatever lies below. The owner places the frame and sets the area
// to the frame's own size.
Item {
    id: panel

    property real window_width: 0
    property real window_height: 0
    property real anchor_x: 0
    property real anchor_y: 0
    property real anchor_width: 0
    property real anchor_height: 0

    readonly property var hole: Menus.anchor_hole(window_width, window_height, anchor_x, anchor_y,
                                                  anchor_width, anchor_height)
    readonly property real anchor_left: hole.left
    readonly property real anchor_right: hole.right
    readonly property real anchor_top: hole.top
    readonly property real anchor_bottom: hole.bottom

    readonly property alias top_strip: top_strip
    readonly property alias bottom_strip: bottom_strip
    readonly property alias left_strip: left_strip
    readonly property alias right_strip: right_strip

    signal close_request()

    MouseArea {
        id: top_strip
        x: 0
        y: 0
        width: panel.window_width
        height: panel.anchor_top
        onClicked: panel.close_request()
    }
    MouseArea {
        id: bottom_strip
        x: 0
        y: panel.anchor_bottom
        width: panel.window_width
        height: panel.window_height - panel.anchor_bottom
        onClicked: panel.close_request()
    }
    MouseArea {
        id: left_strip
        x: 0
        y: panel.anchor_top
        width: panel.anchor_left
        height: panel.anchor_bottom - panel.anchor_top
        onClicked: panel.close_request()
    }
    MouseArea {
        id: right_strip
        x: panel.anchor_right
        y: panel.anchor_top
        width: panel.window_width - panel.anchor_right
        height: panel.anchor_bottom - panel.anchor_top
        onClicked: panel.close_request()
    }
}
