// One placed PDF page on a transition layer: its frame at the row's place on
// the slide, the whole page image behind it placed so that exactly the kept
// (uncropped) part shows, white until the image arrives. Only the front
// layer's view takes pointer input, follows the live edited row and
// publishes the selected frame to FrameDragState.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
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
    // Physical pixels per unit of the layer (the screen's ratio times the layer's zoom).
    property real pixel_scale: 1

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
    // The frame this view publishes with its key, made at once from the
    // selection and the row shown: never from `selected` or the view's
    // geometry, which may still follow the row shown before (a restack hands
    // two views each other's rows); `selected` only spares the other views
    // the call on every resize. Only the selected page in front has a key.
    readonly property var publication: selected && in_front
                                       ? WorkspaceRules.frame_publication(AppBridge.selected_page, AppBridge.presenting,
                                                                          in_front, canvas_w, canvas_h, shown_values)
                                       : ({ key: "" })
    readonly property string selection_key: publication.key
    readonly property var row_image: row ? row.image : undefined
    readonly property bool image_ready: UiTools.image_width(row_image) > 0
    // While presenting, an image already of the page's size is drawn at its own pixels.
    readonly property size image_size: WorkspaceRules.page_image_size(AppBridge.presenting, page_full_w, page_full_h,
                                                                      row_image, pixel_scale)

    x: frame.x
    y: frame.y
    width: frame.width
    height: frame.height
    radius: 2
    border.width: 0
    color: image_ready ? "transparent" : "#ffffff"

    // Copies the selected frame into FrameDragState from the values its key
    // was made of; a view that is not the selected one in front writes
    // nothing, so the last frame stays.
    function publish_selected_frame() {
        const p = publication
        if (p.key === "")
            return
        FrameDragState.frame_x = p.x
        FrameDragState.frame_y = p.y
        FrameDragState.frame_width = p.width
        FrameDragState.frame_height = p.height
        FrameDragState.is_cropped = p.cropped
        FrameDragState.frame_row_page = p.page
    }
    onSelection_keyChanged: publish_selected_frame()
    Component.onCompleted: {
        publish_selected_frame()
        lead_handles()
    }

    // The selected frame in front hands its handles to the workspace, which
    // lays them above every other page and mark of the layer.
    readonly property bool handles_lead: selected && in_front && select_tool
    onHandles_leadChanged: lead_handles()
    function lead_handles() {
        if (!workspace || workspace.selected_page_view === undefined)
            return
        if (handles_lead)
            workspace.selected_page_view = view
        else if (workspace.selected_page_view === view)
            workspace.selected_page_view = null
    }
    Component.onDestruction: {
        if (workspace && workspace.selected_page_view === view)
            workspace.selected_page_view = null
    }

    Item {
        objectName: "page_overlay_below"
        anchors.fill: parent
    }
    readonly property color accent: Theme.mode === 2 ? "#1aebff" : "#1f5faf"
    readonly property bool select_tool: AppBridge.tool === "select"
    readonly property var corner_model: [[0, 0], [1, 0], [0, 1], [1, 1]]

    Loader {
        objectName: "frame_outline_slot"
        active: view.selected && view.select_tool
        sourceComponent: Component {
            Rectangle {
                objectName: "frame_outline"
                x: -2
                y: -2
                width: view.width + 4
                height: view.height + 4
                radius: 2
                color: "transparent"
                border.width: 1.5
                border.color: view.accent
            }
        }
    }
    Item {
        objectName: "page_image_clip"
        anchors.fill: parent
        // Only a cropped page's image, or one drawn at its own pixels, reaches
        // past its frame; a clip costs every frame of a resize its region work.
        clip: view.frame.image_x !== 0 || view.frame.image_y !== 0 || view.image_size.width !== view.width
              || view.image_size.height !== view.height

        ProgramImage {
            id: page_image
            objectName: "page_image"
            x: view.frame.image_x
            y: view.frame.image_y
            width: view.image_size.width
            height: view.image_size.height
            image: UiTools.image_of(view.row_image)
            smooth: true
            Accessible.role: Accessible.Graphic
        }
    }
    Item {
        objectName: "page_overlay_above"
        anchors.fill: parent
    }
    Loader {
        objectName: "frame_info_chip_slot"
        // Never shown unless selected with the select tool: the others do not follow a resize.
        active: view.selected && view.select_tool
                && WorkspaceRules.frame_chip_shown(view.selected, view.select_tool, AppBridge.live_page_id,
                                                   view.canvas_h, view.frame.y, view.height, view.room_below)
        sourceComponent: Component {
            Rectangle {
                objectName: "frame_info_chip"
                x: (view.width - width) / 2
                y: WorkspaceRules.frame_chip_y(view.canvas_h, view.frame.y, view.height)
                width: chip_text.implicitWidth + 16
                height: 22
                radius: 11
                color: Theme.mode === 2 ? "#1aebff" : "#1b2433"

                Text {
                    id: chip_text
                    objectName: "frame_info_chip_text"
                    width: parent.width
                    height: parent.height
                    text: WorkspaceRules.frame_chip_text(AppBridge.output_width, view.shown_values)
                    font.family: "Noto Sans Mono"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "#ffffff"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
    // The handle groups exist only on the selected frame with the select tool:
    // made for every frame, a slide of many pages held them all.
    Loader {
        objectName: "frame_handles_slot"
        anchors.fill: parent
        active: view.selected && view.select_tool
        sourceComponent: Component {
            Item {
                Rectangle {
                    objectName: "scale_group"
                    x: 0
                    y: 0
                    // Sized only while shown: a hidden group need not follow a resize.
                    width: view.scale_handles_shown ? view.width : 0
                    height: view.scale_handles_shown ? view.height : 0
                    color: "transparent"
                    visible: view.scale_handles_shown

                    Repeater {
                        objectName: "frame_scale_handles"
                        // Made only while shown: hidden handles would follow every resize.
                        model: view.scale_handles_shown ? view.corner_model : 0
                        delegate: Item {
                            required property var modelData
                            objectName: "frame_scale_handle"
                            x: WorkspaceRules.corner_inset(modelData[0], view.width)
                            y: WorkspaceRules.corner_inset(modelData[1], view.height)
                            width: 12
                            height: 12
                            BoxShadow {
                                width: 12
                                height: 12
                                radius: 6
                                offset_x: 0
                                offset_y: 1
                                blur: 3
                                color: "#400f172a"
                            }
                            Rectangle {
                                width: 12
                                height: 12
                                radius: 6
                                color: "#ffffff"
                                border.width: 1.5
                                border.color: view.accent
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "crop_group"
                    x: 0
                    y: 0
                    // Sized only while shown: a hidden group need not follow a resize.
                    width: view.crop_handles_shown ? view.width : 0
                    height: view.crop_handles_shown ? view.height : 0
                    color: "transparent"
                    visible: view.crop_handles_shown

                    Repeater {
                        objectName: "frame_guide_lines_a"
                        // The crop group's children exist only while it shows.
                        model: view.crop_handles_shown ? [1, 2] : 0
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "frame_guide_line_a"
                            x: view.width * modelData / 3
                            y: 0
                            width: 1
                            height: view.height
                            color: UiTools.alpha(view.accent, 0.4)
                        }
                    }
                    Repeater {
                        objectName: "frame_guide_lines_b"
                        model: view.crop_handles_shown ? [1, 2] : 0
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "frame_guide_line_b"
                            x: 0
                            y: view.height * modelData / 3
                            width: view.width
                            height: 1
                            color: UiTools.alpha(view.accent, 0.4)
                        }
                    }
                    Repeater {
                        objectName: "crop_grips"
                        // left, right, top, bottom
                        model: view.crop_handles_shown
                               ? [[-4, view.height / 2 - 14, 8, 28], [view.width - 4, view.height / 2 - 14, 8, 28],
                                  [view.width / 2 - 14, -4, 28, 8], [view.width / 2 - 14, view.height - 4, 28, 8]] : 0
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "crop_grip"
                            x: modelData[0]
                            y: modelData[1]
                            width: modelData[2]
                            height: modelData[3]
                            radius: 4
                            color: "#ffffff"
                            border.width: 1.5
                            border.color: view.accent
                        }
                    }
                    Repeater {
                        objectName: "frame_handles"
                        model: view.crop_handles_shown ? view.corner_model : 0
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "frame_handle"
                            x: WorkspaceRules.corner_inset(modelData[0], view.width)
                            y: WorkspaceRules.corner_inset(modelData[1], view.height)
                            width: 12
                            height: 12
                            radius: 3
                            color: view.accent
                            border.width: 1.5
                            border.color: "#ffffff"
                        }
                    }
                }
            }
        }
    }
    // The pointer router: the body and eight handles, bottom to top. Every
    // gesture lives in FrameDragState and ends in bridge callbacks; the
    // handlers answer with the live row, which moves the frame (and these
    // areas with it) before the next pointer movement.
    property bool router_pressed: false
    function router_press(area, mx, my) {
        router_pressed = true
        const id = view.row_id
        AppBridge.selected_page = id
        if (area === 0 && AppBridge.selected_mark >= 0)
            AppBridge.select_mark(-1)
        FrameDragState.gesture_page = id
        FrameDragState.press_x = mx
        FrameDragState.press_y = my
        FrameDragState.page_start_x = view.shown_values.x
        FrameDragState.page_start_y = view.shown_values.y
        if (area !== 0) {
            FrameDragState.page_start_width = view.shown_values.w
            FrameDragState.page_start_aspect = view.shown_values.aspect
        }
        FrameDragState.gesture = WorkspaceRules.router_press_gesture(area, AppBridge.page_edit_mode)
        if (area === 0)
            UiTools.debug_line(WorkspaceRules.router_press_line(id, AppBridge.page_edit_mode, FrameDragState.gesture,
                                                               mx, my, view.width, view.height, view.shown_values))
        AppBridge.drag_start(id)
    }
    function router_drag(area, px, py) {
        const id = view.row_id
        if (FrameDragState.gesture_page !== id)
            return
        const step = WorkspaceRules.router_drag_step(area, FrameDragState.gesture, AppBridge.shift_held,
                                                     view.shown_values, FrameDragState, view.canvas_w,
                                                     view.canvas_h, px, py)
        if (step.crop)
            AppBridge.crop_drag(id, step.crop_code, step.crop_dx, step.crop_dy)
        if (step.size) {
            if (step.size_with_aspect)
                AppBridge.set_page_size_and_scale(id, step.size_w, step.size_aspect)
            else
                AppBridge.set_page_size(id, step.size_w)
        }
        if (step.move)
            AppBridge.move_placed_page(id, step.move_x, step.move_y)
    }
    function router_release() {
        router_pressed = false
        AppBridge.drag_end()
        FrameDragState.gesture = -1
    }

    readonly property bool crop_mode: AppBridge.page_edit_mode === "crop"
    readonly property var router_cursors: [crop_mode ? Qt.ArrowCursor : Qt.SizeAllCursor,
        Qt.SizeFDiagCursor, Qt.SizeFDiagCursor, Qt.SizeBDiagCursor, Qt.SizeBDiagCursor,
        Qt.SizeHorCursor, Qt.SizeHorCursor, Qt.SizeVerCursor, Qt.SizeVerCursor]
    readonly property var router_names: ["page_body_area", "handle_bottom_right", "handle_top_left",
        "handle_top_right", "handle_bottom_left", "handle_right", "handle_left", "handle_top", "handle_bottom"]

    // One area of the router; its place is set by anchors where it is declared.
    component RouterArea: MouseArea {
        required property int area
        objectName: view.router_names[area]
        enabled: view.in_front
        acceptedButtons: Qt.AllButtons
        hoverEnabled: false
        cursorShape: view.router_cursors[area]
        onPressed: mouse => view.router_press(area, mouse.x, mouse.y)
        onPositionChanged: mouse => {
            if (pressed)
                view.router_drag(area, mouse.x, mouse.y)
        }
        onReleased: view.router_release()
        onCanceled: view.router_release()
    }
    // The nine areas in the order of the rules' router_area_rect, bottom to
    // top. Anchored rather than bound (like the layers above): a resize moves
    // every frame, and anchors follow it without evaluating a binding per item.
    // Only the front layer takes the pointer: the frames of the layer behind
    // make no areas (nine for every page of a slide otherwise).
    Loader {
        objectName: "router_areas_slot"
        anchors.fill: parent
        // A press in progress keeps them until its release or cancel ends the drag.
        active: view.in_front || view.router_pressed
        sourceComponent: Component {
            Item {
                objectName: "router_areas"

                RouterArea {
                    area: 0
                    anchors.fill: parent
                }
                RouterArea {
                    area: 1
                    anchors { right: parent.right; rightMargin: -10; bottom: parent.bottom; bottomMargin: -10 }
                    width: 20
                    height: 20
                }
                RouterArea {
                    area: 2
                    anchors { left: parent.left; leftMargin: -10; top: parent.top; topMargin: -10 }
                    width: 20
                    height: 20
                }
                RouterArea {
                    area: 3
                    anchors { right: parent.right; rightMargin: -10; top: parent.top; topMargin: -10 }
                    width: 20
                    height: 20
                }
                RouterArea {
                    area: 4
                    anchors { left: parent.left; leftMargin: -10; bottom: parent.bottom; bottomMargin: -10 }
                    width: 20
                    height: 20
                }
                RouterArea {
                    area: 5
                    anchors { right: parent.right; rightMargin: -6; verticalCenter: parent.verticalCenter }
                    width: 12
                    height: parent.height / 2
                }
                RouterArea {
                    area: 6
                    anchors { left: parent.left; leftMargin: -6; verticalCenter: parent.verticalCenter }
                    width: 12
                    height: parent.height / 2
                }
                RouterArea {
                    area: 7
                    anchors { top: parent.top; topMargin: -6; horizontalCenter: parent.horizontalCenter }
                    width: parent.width / 2
                    height: 12
                }
                RouterArea {
                    area: 8
                    anchors { bottom: parent.bottom; bottomMargin: -6; horizontalCenter: parent.horizontalCenter }
                    width: parent.width / 2
                    height: 12
                }
            }
        }
    }
}
