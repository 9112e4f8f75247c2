// One placed PDF page on a transition layer: its frame at the row's place on
// the slide, the whole page image behind it placed so that exactly the kept
// (uncropped) part shows, white until the image arrives. Only the front
// layer's view takes pointer input, follows the live edited row and
// publishes the selected frame to FrameDragState.
// The pointer router (handles, gestures) builds on the named groups below.
import QtQuick
import Quillmere.Ui
import Quillmere.Renderer

Rectangle {
    id: view
    objectName: "placed_page_view"

    property Item workspace
    property string layer_name
    property var row
    property int row_index: -1
    property real canvas_w: 0
    property real canvas_h: 0
    property bool in_front: false
    property real room_below: 0

    readonly property int row_id: row && row.id !== undefined ? row.id : -1
    readonly property var shown_row: in_front && AppBridge.live_page_id >= 0 && AppBridge.live_page_id === row_id
                                     ? AppBridge.live_page_row : row
    // The fields read, so that every change of them re-evaluates the frame.
    readonly property var shown_values: shown_row ? ({
        x: shown_row.x, y: shown_row.y, w: shown_row.w, aspect: shown_row.aspect,
        crop_left: shown_row.crop_left, crop_right: shown_row.crop_right,
        crop_top: shown_row.crop_top, crop_bottom: shown_row.crop_bottom,
        page: shown_row.page, id: shown_row.id
    }) : ({})
    readonly property var frame: WorkspaceRules.frame_box(canvas_w, canvas_h, shown_values)
    readonly property real page_full_w: frame.page_full_width
    readonly property real page_full_h: frame.page_full_height
    readonly property bool selected: shown_values.id !== undefined && AppBridge.selected_page === shown_values.id
                                     && !AppBridge.presenting
    readonly property bool scale_handles_shown: selected && AppBridge.tool === "select"
                                                && AppBridge.page_edit_mode === "scale"
    readonly property bool crop_handles_shown: selected && AppBridge.tool === "select"
                                               && AppBridge.page_edit_mode === "crop"
    readonly property string selection_key: WorkspaceRules.selection_key(selected, in_front, canvas_w, canvas_h,
                                                                         shown_values)
    readonly property var row_image: row ? row.image : undefined
    readonly property bool image_ready: TopBar.image_width(row_image) > 0

    x: frame.x
    y: frame.y
    width: frame.width
    height: frame.height
    radius: 2
    border.width: 0
    color: image_ready ? "transparent" : "#ffffff"

    // Copies the selected frame into FrameDragState; a view that is not the
    // selected one in front writes nothing, so the last frame stays.
    function publish_selected_frame() {
        if (!selected || !in_front)
            return
        FrameDragState.frame_x = x
        FrameDragState.frame_y = y
        FrameDragState.frame_width = width
        FrameDragState.frame_height = height
        FrameDragState.is_cropped = frame.cropped
        FrameDragState.frame_row_page = shown_values.page !== undefined ? shown_values.page : -1
    }
    onSelection_keyChanged: publish_selected_frame()
    Component.onCompleted: publish_selected_frame()

    Item {
        objectName: "page_overlay_below"
        x: 0
        y: 0
        width: view.width
        height: view.height
    }
    Item {
        objectName: "page_image_clip"
        x: 0
        y: 0
        width: view.width
        height: view.height
        clip: true

        ProgramImage {
            id: page_image
            objectName: "page_image"
            x: view.frame.image_x
            y: view.frame.image_y
            width: view.page_full_w
            height: view.page_full_h
            image: TopBar.image_of(view.row_image)
            smooth: true
            Accessible.role: Accessible.Graphic
        }
    }
    Item {
        objectName: "page_overlay_above"
        x: 0
        y: 0
        width: view.width
        height: view.height
    }
    Rectangle {
        objectName: "scale_group"
        x: 0
        y: 0
        width: view.width
        height: view.height
        color: "transparent"
        visible: view.scale_handles_shown
    }
    Rectangle {
        objectName: "crop_group"
        x: 0
        y: 0
        width: view.width
        height: view.height
        color: "transparent"
        visible: view.crop_handles_shown
    }
    MouseArea {
        objectName: "page_body_area"
        x: 0
        y: 0
        width: view.width
        height: view.height
        enabled: view.in_front
        onPressed: AppBridge.selected_page = view.row_id
    }
}
