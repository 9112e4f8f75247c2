// The editor workspace: the desk in the main window's workspace band. The
// current slide lies fitted on it as a sheet with rulers, size badge and zoom
// read-out around it; inside the sheet two transition layers hold the placed
// pages and marks of the current slide and of the slide shown before it, with
// the stroke preview, badges, pointer surfaces and canvas states above them.
// The desk's own children sit in 27 slots, numbered in stacking order:
//   0 dot bands, 1 slide glow, 2 ruler corner, 3 size badge, 4 zoom read-out,
//   5/6 rulers, 7/8/9 desk touch areas, 10 workspace box; the sheet's shadow
//   and sheet; inside its clip 11 backdrop, 12 deselect area, the content box
//   (layer A: 13 pages, 14 marks; layer B: 15 pages, 16 marks; 17 stroke
//   preview), 18 mark badges, 19 cube picture, 20 draw surface, 21 laser dot,
//   22 advance area, 23 laser area, 24 corner marks, 25 canvas states; and on
//   top 26 the presenting overlay, under the pointer hider.
// Arithmetic comes from the WorkspaceRules singleton.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Rectangle {
    id: ws
    objectName: "editor_workspace"
    color: "transparent"

    // ---- desk and slide geometry
    readonly property real desk_width: width
    readonly property real desk_height: height
    readonly property bool presenting: AppBridge.presenting
    // The selected page's view in the front layer; its layer lays the page's
    // handles above the other pages and the marks (SelectedPageHandles).
    property Item selected_page_view: null
    readonly property real ruler_size: WorkspaceRules.ruler_room
    readonly property real output_aspect: WorkspaceRules.output_aspect(AppBridge.output_width, AppBridge.output_height)
    readonly property rect slide_view: WorkspaceRules.slide_view(desk_width, desk_height, AppBridge.output_width,
                                                                 AppBridge.output_height, presenting)
    readonly property real slide_view_x: slide_view.x
    readonly property real slide_view_y: slide_view.y
    readonly property real slide_view_width: slide_view.width
    readonly property real slide_view_height: slide_view.height
    readonly property var desk_frame: WorkspaceRules.desk_frame(desk_height, slide_view)
    readonly property real dot_free_left: desk_frame.dot_free_left
    readonly property real dot_free_top: desk_frame.dot_free_top
    readonly property real dot_free_right: desk_frame.dot_free_right
    readonly property real dot_free_bottom: desk_frame.dot_free_bottom
    readonly property real room_below_slide: desk_frame.room_below_slide
    readonly property var dot_bands: WorkspaceRules.dot_bands(desk_width, desk_height, slide_view)

    // ---- the selected frame, the badge and the read-out
    readonly property rect frame_rect: Qt.rect(FrameDragState.frame_x, FrameDragState.frame_y,
                                               FrameDragState.frame_width, FrameDragState.frame_height)
    readonly property bool size_badge_below: WorkspaceRules.size_badge_below(presenting, AppBridge.selected_page,
                                                                             AppBridge.tool, AppBridge.live_page_id,
                                                                             frame_rect, slide_view, room_below_slide)
    readonly property bool zoom_readout_shown: WorkspaceRules.zoom_readout_shown(presenting, desk_height, slide_view,
                                                                                 size_badge_below,
                                                                                 FrameDragState.frame_x,
                                                                                 FrameDragState.frame_width)

    // ---- content box (pan-and-zoom drift) and the two transition layers
    readonly property rect content_box: WorkspaceRules.content_box(slide_view, AppBridge.ken_burns_zoom,
                                                                   AppBridge.ken_burns_pan)
    readonly property real content_x: content_box.x
    readonly property real content_y: content_box.y
    readonly property real content_width: content_box.width
    readonly property real content_height: content_box.height

    readonly property bool layer_a_in_front: WorkspaceRules.layer_a_in_front(SlideNav.slide_change_count)
    readonly property bool layer_b_in_front: !layer_a_in_front
    // The layers' models, chosen by the bridge once per slide change: the layer
    // that leaves the front keeps its items, a row edit updates in place.
    readonly property var layer_a_page_rows: AppBridge.layer_a_page_rows
    readonly property var layer_b_page_rows: AppBridge.layer_b_page_rows
    readonly property var layer_a_mark_rows: AppBridge.layer_a_mark_rows
    readonly property var layer_b_mark_rows: AppBridge.layer_b_mark_rows

    readonly property real transition_progress: WorkspaceRules.transition_progress(AppBridge.slide_anim_clock,
                                                                                   AppBridge.slide_change_time)
    readonly property var layer_poses: WorkspaceRules.layer_poses(transition_progress, SlideNav.slide_change_count,
                                                                  SlideNav.slide_direction, AppBridge.transition,
                                                                  content_width)
    readonly property real layer_a_progress: layer_poses.a_progress
    readonly property real layer_b_progress: layer_poses.b_progress
    readonly property real layer_a_scale: layer_poses.a_scale
    readonly property real layer_b_scale: layer_poses.b_scale
    readonly property real layer_a_x: layer_poses.a_x
    readonly property real layer_b_x: layer_poses.b_x
    readonly property real layer_a_width: content_width * layer_a_scale
    readonly property real layer_b_width: content_width * layer_b_scale
    readonly property real layer_a_height: content_height * layer_a_scale
    readonly property real layer_b_height: content_height * layer_b_scale
    readonly property real layer_a_y: (content_height - layer_a_height) * 0.5
    readonly property real layer_b_y: (content_height - layer_b_height) * 0.5
    readonly property bool layer_a_visible: layer_poses.a_visible
    readonly property bool layer_b_visible: layer_poses.b_visible
    readonly property bool transition_running: transition_progress < 1
    // While a stroke is drawn (outside a slide change), the finished marks and
    // their badges are shown as still pictures (MarkStill).
    readonly property bool marks_still: AppBridge.drawing_active && !transition_running

    readonly property real screen_ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    function pixel_ratio() {
        return screen_ratio
    }
    // The slide clip's area in `item`'s coordinates, widened to whole device
    // pixels of the window. Reads the sizes so that a resize computes it again.
    function pixel_aligned_clip(item) {
        const dpr = pixel_ratio()
        const w = slide_clip.width, h = slide_clip.height
        const p = slide_clip.mapToItem(null, 0, 0)
        const left = Math.floor(p.x * dpr) / dpr
        const top = Math.floor(p.y * dpr) / dpr
        const right = Math.ceil((p.x + w) * dpr) / dpr
        const bottom = Math.ceil((p.y + h) * dpr) / dpr
        const q = item.mapFromItem(null, left, top)
        return Qt.rect(q.x, q.y, Math.round((right - left) * dpr) / dpr, Math.round((bottom - top) * dpr) / dpr)
    }

    // ---- the pointer on marks and pages (MarkSheet, PageSheet find what it is on)
    // A press on a mark selects it and starts its drag; moves drag it by their
    // offset from the press in slide percent; the release ends the drag once.
    function mark_pressed(id, x, y) {
        AppBridge.select_mark(id)
        AppBridge.begin_mark_drag(id)
        AppBridge.mark_dragging = true
        AppBridge.mark_drag_x = x
        AppBridge.mark_drag_y = y
    }
    function mark_moved(id, x, y) {
        if (AppBridge.mark_dragging && AppBridge.selected_mark === id)
            AppBridge.drag_mark(id, x - AppBridge.mark_drag_x, y - AppBridge.mark_drag_y)
    }
    function mark_released() {
        if (AppBridge.mark_dragging) {
            AppBridge.mark_dragging = false
            AppBridge.commit_snapshot()
        }
    }
    // A press on a page that is not selected selects it, which makes its whole
    // view, and goes on through that view's router as its own area would.
    property bool page_press_routed: false
    function page_pressed(sheet, id, area, x, y) {
        AppBridge.selected_page = id
        const view = sheet.live_view_of(id)
        page_press_routed = view !== null
        if (view)
            view.router_press(area, x, y)
    }
    function page_dragged(sheet, id, area, x, y) {
        const view = sheet.live_view_of(id)
        if (page_press_routed && view)
            view.router_drag(area, x, y)
    }
    function page_released(sheet, id) {
        if (!page_press_routed)
            return
        page_press_routed = false
        const view = sheet.live_view_of(id)
        if (view) {
            view.router_release()
        } else {
            AppBridge.drag_end()
            FrameDragState.gesture = -1
        }
    }

    // ---- presenting controls
    property bool controls_hovered: false
    property int controls_idle_ticks: 0
    property bool controls_visible: true
    readonly property bool controls_shown: WorkspaceRules.controls_shown(presenting, controls_visible,
                                                                         AppBridge.cursor_visible, controls_idle_ticks)

    // ---- rulers
    readonly property int ruler_h_tick_count: WorkspaceRules.ruler_tick_count(AppBridge.output_width, AppBridge.output_width)
    readonly property int ruler_v_tick_count: WorkspaceRules.ruler_tick_count(AppBridge.output_height, AppBridge.output_width)
    readonly property bool ruler_h_end_label_shown: WorkspaceRules.ruler_end_label_shown(AppBridge.output_width,
                                                                                         AppBridge.output_width)
    readonly property bool ruler_v_end_label_shown: WorkspaceRules.ruler_end_label_shown(AppBridge.output_height,
                                                                                         AppBridge.output_width)
    readonly property bool ruler_h_marker_shown: WorkspaceRules.ruler_marker_shown(AppBridge.selected_page, AppBridge.tool,
                                                                                   FrameDragState.frame_width,
                                                                                   AppBridge.live_page_id)
    readonly property bool ruler_v_marker_shown: WorkspaceRules.ruler_marker_shown(AppBridge.selected_page, AppBridge.tool,
                                                                                   FrameDragState.frame_height,
                                                                                   AppBridge.live_page_id)
    readonly property real ruler_h_thickness: 24
    readonly property real ruler_v_thickness: 24

    function ruler_h_label_hits_marker(x) {
        return WorkspaceRules.ruler_label_hits_marker(ruler_h_marker_shown, x, FrameDragState.frame_x,
                                                      FrameDragState.frame_width, slide_view_width)
    }
    function ruler_v_label_hits_marker(y) {
        return WorkspaceRules.ruler_label_hits_marker(ruler_v_marker_shown, y, FrameDragState.frame_y,
                                                      FrameDragState.frame_height, slide_view_height)
    }

    // ---- timers; their ticks are functions so they can be driven directly
    function transition_end_tick() {
        const clock = WorkspaceRules.end_guard_tick(AppBridge.slide_anim_clock, AppBridge.slide_change_time)
        if (clock !== AppBridge.slide_anim_clock)
            AppBridge.slide_anim_clock = clock
    }
    function apply_controls(state) {
        controls_hovered = state.hovered
        controls_idle_ticks = state.idle_ticks
        if (controls_visible !== state.visible)
            controls_visible = state.visible
    }
    function controls_hide_tick() {
        apply_controls(WorkspaceRules.controls_hide_tick(controls_hovered, controls_idle_ticks, controls_visible))
    }
    // A pointer move over the desk or the slide while presenting.
    function desk_pointer_moved() {
        apply_controls(WorkspaceRules.controls_woken(controls_hovered, controls_idle_ticks, controls_visible))
    }
    // Starting or ending a presentation shows the controls afresh, so a
    // second presentation never starts with the bar hidden. The bar is new
    // to the pointer then (after leaving by its exit it never saw it go).
    onPresentingChanged: {
        if (presenting)
            controls_hovered = false
        desk_pointer_moved()
    }
    // The presenting overlay's bar: hover entered or left.
    function controls_hover_changed(hovered) {
        apply_controls(WorkspaceRules.controls_hover_changed(controls_hovered, controls_idle_ticks, controls_visible,
                                                             hovered))
    }

    Timer {
        id: transition_end_timer
        objectName: "transition_end_timer"
        interval: 900
        repeat: true
        running: WorkspaceRules.end_guard_running(AppBridge.slide_anim_clock, AppBridge.slide_change_time)
        onTriggered: ws.transition_end_tick()
    }
    Timer {
        id: controls_hide_timer
        objectName: "controls_hide_timer"
        interval: 500
        repeat: true
        running: WorkspaceRules.controls_hide_timer_running(ws.presenting, ws.controls_visible)
        onTriggered: ws.controls_hide_tick()
    }

    // ---- slots 0 to 10: the desk
    Repeater {
        id: slot_0
        objectName: "slot_0_desk_dot_band"
        model: ws.presenting ? 0 : 4
        delegate: DeskDotBand {
            required property int index
            workspace: ws
            band: ws.dot_bands[index]
        }
    }
    NamedSlot {
        objectName: "slot_1_slide_shadow"
        component_name: "SlideShadow"
        inputs: ({ workspace: ws })
        active: !ws.presenting && Theme.mode === 1
    }
    Loader {
        objectName: "slot_2_ruler_corner"
        active: !ws.presenting
        sourceComponent: Component { RulerCorner { workspace: ws } }
    }
    NamedSlot {
        objectName: "slot_3_frame_size_badge"
        component_name: "FrameSizeBadge"
        inputs: ({ workspace: ws })
        active: ws.size_badge_below
    }
    Loader {
        objectName: "slot_4_zoom_readout"
        active: ws.zoom_readout_shown
        sourceComponent: Component { ZoomReadout { workspace: ws } }
    }
    Loader {
        objectName: "slot_5_horizontal_ruler"
        active: !ws.presenting
        sourceComponent: Component { HorizontalRuler { workspace: ws } }
    }
    Loader {
        objectName: "slot_6_vertical_ruler"
        active: !ws.presenting
        sourceComponent: Component { VerticalRuler { workspace: ws } }
    }
    NamedSlot {
        objectName: "slot_7_desk_advance_area"
        component_name: "DeskAdvanceArea"
        inputs: ({ workspace: ws })
        active: ws.presenting && AppBridge.tool === "select"
    }
    NamedSlot {
        objectName: "slot_8_desk_wake_area"
        component_name: "DeskWakeArea"
        inputs: ({ workspace: ws })
        active: ws.presenting && AppBridge.tool !== "select"
    }
    Loader {
        objectName: "slot_9_desk_deselect_area"
        active: !ws.presenting
        sourceComponent: Component { DeskDeselectArea { workspace: ws } }
    }
    NamedSlot {
        objectName: "slot_10_workspace_box"
        component_name: "WorkspaceBox"
        inputs: ({ workspace: ws })
        active: !ws.presenting && Theme.mode === 1
    }

    // ---- the sheet
    BoxShadow {
        id: sheet_shadow
        objectName: "sheet_shadow"
        x: ws.slide_view_x
        y: ws.slide_view_y
        width: ws.slide_view_width
        height: ws.slide_view_height
        radius: ws.presenting ? 0 : 4
        offset_x: 0
        offset_y: ws.presenting ? 0 : Theme.mode === 1 ? 12 : 10
        blur: ws.presenting ? 0 : Theme.mode === 1 ? 32 : 28
        color: ws.presenting ? "transparent" : Theme.mode === 1 ? UiTools.alpha("#000000", 0.55)
                                                                : UiTools.alpha("#0f1e3c", 0.16)
    }

    Item {
        id: sheet
        objectName: "slide_sheet"
        x: ws.slide_view_x
        y: ws.slide_view_y
        width: ws.slide_view_width
        height: ws.slide_view_height

        // The slide's own white paper in every theme, as it is exported: the
        // drop shadow below is a whole blurred box, so without it the shadow
        // would darken the slide itself instead of only the desk around it.
        Rectangle {
            objectName: "slide_paper"
            x: 0
            y: 0
            width: ws.slide_view_width
            height: ws.slide_view_height
            radius: ws.presenting ? 0 : 4
            color: "#ffffff"
            border.width: 0
        }

        // The slide clip: rectangular; the sheet's border is drawn above it.
        Item {
            id: slide_clip
            objectName: "slide_clip"
            x: 0
            y: 0
            width: ws.slide_view_width
            height: ws.slide_view_height
            clip: true

            NamedSlot {
                objectName: "slot_11_canvas_backdrop"
                component_name: "CanvasBackdrop"
                inputs: ({ workspace: ws })
                active: ws.presenting
            }
            Loader {
                objectName: "slot_12_canvas_deselect_area"
                active: !ws.presenting
                sourceComponent: Component { CanvasDeselectArea { workspace: ws } }
            }

            Item {
                id: content
                objectName: "content_box"
                x: ws.content_x
                y: ws.content_y
                width: ws.content_width
                height: ws.content_height

                Item {
                    id: layer_a
                    objectName: "layer_a"
                    // The zoom scales the laid-out layer as a whole: its content and
                    // its group-opacity picture stay as they are while it grows.
                    x: ws.layer_a_x - (ws.content_width - ws.layer_a_width) * 0.5
                    y: 0
                    width: ws.content_width
                    height: ws.content_height
                    scale: ws.layer_a_scale
                    opacity: ws.layer_poses.a_opacity
                    visible: ws.layer_a_visible
                    // Group opacity only while the layers overlap.
                    layer.enabled: ws.transition_running

                    Rectangle {
                        objectName: "layer_a_backdrop"
                        x: 0
                        y: 0
                        width: ws.content_width
                        height: ws.content_height
                        color: ws.layer_poses.a_opaque_backdrop ? "#ffffff" : "#00000000"

                        PageSheet {
                            id: layer_a_pages
                            objectName: "slot_13_layer_a_pages"
                            width: ws.content_width
                            height: ws.content_height
                            model: ws.layer_a_page_rows
                            pixel_scale: ws.screen_ratio * ws.layer_a_scale
                            layer_name: "a"
                            canvas_w: ws.content_width
                            canvas_h: ws.content_height
                            in_front: ws.layer_a_in_front
                            live_page: AppBridge.selected_page
                            gesture_page: AppBridge.live_page_id
                            gesture_row: AppBridge.live_page_row
                            edit_mode: AppBridge.page_edit_mode
                            presenting: AppBridge.presenting
                            onPage_pressed: (id, area, x, y) => ws.page_pressed(layer_a_pages, id, area, x, y)
                            onPage_dragged: (id, area, x, y) => ws.page_dragged(layer_a_pages, id, area, x, y)
                            onPage_released: id => ws.page_released(layer_a_pages, id)
                            live_delegate: Component {
                                PlacedPageView {
                                    required property PageView view
                                    objectName: "page_live"
                                    x: 0
                                    y: 0
                                    workspace: ws
                                    row: view.row
                                    row_index: view.row_index
                                    layer_name: view.layer_name
                                    canvas_w: view.canvas_w
                                    canvas_h: view.canvas_h
                                    room_below: ws.room_below_slide
                                    in_front: view.in_front
                                    pixel_scale: ws.screen_ratio * ws.layer_a_scale
                                }
                            }
                        }

                        // Its marks; while their still picture is shown the group
                        // covers the slide clip on whole device pixels.
                        Item {
                            id: layer_a_mark_group
                            objectName: "layer_a_mark_group"
                            readonly property rect area: ws.marks_still ? ws.pixel_aligned_clip(parent)
                                                                        : Qt.rect(0, 0, ws.content_width, ws.content_height)
                            x: area.x
                            y: area.y
                            width: area.width
                            height: area.height

                            Item {
                              x: -layer_a_mark_group.area.x
                              y: -layer_a_mark_group.area.y
                              width: ws.content_width
                              height: ws.content_height

                              MarkSheet {
                                id: layer_a_marks
                                objectName: "slot_14_layer_a_marks"
                                width: ws.content_width
                                height: ws.content_height
                                model: ws.layer_a_mark_rows
                                layer_name: "a"
                                canvas_w: ws.content_width
                                canvas_h: ws.content_height
                                in_front: ws.layer_a_in_front
                                live_mark: AppBridge.selected_mark
                                takes_pointer: ws.layer_a_in_front && AppBridge.tool === "select"
                                               && !AppBridge.drawing_active
                                onMark_pressed: (id, x, y) => ws.mark_pressed(id, x, y)
                                onMark_moved: (id, x, y) => ws.mark_moved(id, x, y)
                                onMark_released: ws.mark_released()
                                live_delegate: Component {
                                    MarkLayer {
                                        required property MarkView view
                                        objectName: "mark_live"
                                        x: 0
                                        y: 0
                                        workspace: ws
                                        row: view.row
                                        row_index: view.row_index
                                        layer_name: view.layer_name
                                        canvas_w: view.canvas_w
                                        canvas_h: view.canvas_h
                                        in_front: view.in_front
                                        takes_pointer: false
                                    }
                                }
                              }

                            }
                        }
                        Loader {
                            objectName: "layer_a_mark_still"
                            active: ws.marks_still && ws.layer_a_visible
                            sourceComponent: Component {
                                MarkStill { workspace: ws; target: layer_a_mark_group }
                            }
                        }
                        SelectedPageHandles {
                            objectName: "layer_a_selected_handles"
                            view: ws.selected_page_view && ws.selected_page_view.layer_name === "a"
                                  ? ws.selected_page_view : null
                            marks: layer_a_marks
                        }
                    }
                }

                Item {
                    id: layer_b
                    objectName: "layer_b"
                    // The zoom scales the laid-out layer as a whole: its content and
                    // its group-opacity picture stay as they are while it grows.
                    x: ws.layer_b_x - (ws.content_width - ws.layer_b_width) * 0.5
                    y: 0
                    width: ws.content_width
                    height: ws.content_height
                    scale: ws.layer_b_scale
                    opacity: ws.layer_poses.b_opacity
                    visible: ws.layer_b_visible
                    layer.enabled: ws.transition_running

                    Rectangle {
                        objectName: "layer_b_backdrop"
                        x: 0
                        y: 0
                        width: ws.content_width
                        height: ws.content_height
                        color: ws.layer_poses.b_opaque_backdrop ? "#ffffff" : "#00000000"

                        PageSheet {
                            id: layer_b_pages
                            objectName: "slot_15_layer_b_pages"
                            width: ws.content_width
                            height: ws.content_height
                            model: ws.layer_b_page_rows
                            pixel_scale: ws.screen_ratio * ws.layer_b_scale
                            layer_name: "b"
                            canvas_w: ws.content_width
                            canvas_h: ws.content_height
                            in_front: ws.layer_b_in_front
                            live_page: AppBridge.selected_page
                            gesture_page: AppBridge.live_page_id
                            gesture_row: AppBridge.live_page_row
                            edit_mode: AppBridge.page_edit_mode
                            presenting: AppBridge.presenting
                            onPage_pressed: (id, area, x, y) => ws.page_pressed(layer_b_pages, id, area, x, y)
                            onPage_dragged: (id, area, x, y) => ws.page_dragged(layer_b_pages, id, area, x, y)
                            onPage_released: id => ws.page_released(layer_b_pages, id)
                            live_delegate: Component {
                                PlacedPageView {
                                    required property PageView view
                                    objectName: "page_live"
                                    x: 0
                                    y: 0
                                    workspace: ws
                                    row: view.row
                                    row_index: view.row_index
                                    layer_name: view.layer_name
                                    canvas_w: view.canvas_w
                                    canvas_h: view.canvas_h
                                    room_below: ws.room_below_slide
                                    in_front: view.in_front
                                    pixel_scale: ws.screen_ratio * ws.layer_b_scale
                                }
                            }
                        }

                        // Its marks; while their still picture is shown the group
                        // covers the slide clip on whole device pixels.
                        Item {
                            id: layer_b_mark_group
                            objectName: "layer_b_mark_group"
                            readonly property rect area: ws.marks_still ? ws.pixel_aligned_clip(parent)
                                                                        : Qt.rect(0, 0, ws.content_width, ws.content_height)
                            x: area.x
                            y: area.y
                            width: area.width
                            height: area.height

                            Item {
                              x: -layer_b_mark_group.area.x
                              y: -layer_b_mark_group.area.y
                              width: ws.content_width
                              height: ws.content_height

                              MarkSheet {
                                id: layer_b_marks
                                objectName: "slot_16_layer_b_marks"
                                width: ws.content_width
                                height: ws.content_height
                                model: ws.layer_b_mark_rows
                                layer_name: "b"
                                canvas_w: ws.content_width
                                canvas_h: ws.content_height
                                in_front: ws.layer_b_in_front
                                live_mark: AppBridge.selected_mark
                                takes_pointer: ws.layer_b_in_front && AppBridge.tool === "select"
                                               && !AppBridge.drawing_active
                                onMark_pressed: (id, x, y) => ws.mark_pressed(id, x, y)
                                onMark_moved: (id, x, y) => ws.mark_moved(id, x, y)
                                onMark_released: ws.mark_released()
                                live_delegate: Component {
                                    MarkLayer {
                                        required property MarkView view
                                        objectName: "mark_live"
                                        x: 0
                                        y: 0
                                        workspace: ws
                                        row: view.row
                                        row_index: view.row_index
                                        layer_name: view.layer_name
                                        canvas_w: view.canvas_w
                                        canvas_h: view.canvas_h
                                        in_front: view.in_front
                                        takes_pointer: false
                                    }
                                }
                              }

                            }
                        }
                        Loader {
                            objectName: "layer_b_mark_still"
                            active: ws.marks_still && ws.layer_b_visible
                            sourceComponent: Component {
                                MarkStill { workspace: ws; target: layer_b_mark_group }
                            }
                        }
                        SelectedPageHandles {
                            objectName: "layer_b_selected_handles"
                            view: ws.selected_page_view && ws.selected_page_view.layer_name === "b"
                                  ? ws.selected_page_view : null
                            marks: layer_b_marks
                        }
                    }
                }

                Loader {
                    objectName: "slot_17_stroke_preview"
                    active: AppBridge.drawing_active
                    sourceComponent: Component {
                        MarkLayer {
                            workspace: ws
                            layer_name: "preview"
                            // The row's look here, its growing path straight to the shape.
                            PreviewRow {
                                id: preview_row
                                source: AppBridge
                                source_property: "stroke_preview"
                            }
                            row: preview_row.row
                            path_feed: preview_row
                            canvas_w: ws.content_width
                            canvas_h: ws.content_height
                            in_front: true
                        }
                    }
                }
            }

            Loader {
                id: badges_slot
                objectName: "slot_18_mark_badges"
                active: !ws.presenting && !AppBridge.cube_snapshot_taken
                sourceComponent: Component { MarkBadges { workspace: ws } }
            }
            Loader {
                objectName: "mark_badges_still"
                active: ws.marks_still && badges_slot.item !== null
                sourceComponent: Component {
                    MarkStill { workspace: ws; target: badges_slot.item.still_target }
                }
            }
            NamedSlot {
                objectName: "slot_19_canvas_picture"
                component_name: "CanvasPicture"
                inputs: ({ workspace: ws })
                active: AppBridge.cube_snapshot_taken
            }
            NamedSlot {
                objectName: "slot_20_canvas_draw_surface"
                component_name: "CanvasDrawSurface"
                inputs: ({ workspace: ws })
                active: AppBridge.tool !== "select"
            }
            NamedSlot {
                objectName: "slot_21_canvas_box"
                component_name: "CanvasBox"
                inputs: ({ workspace: ws })
                active: ws.presenting && AppBridge.tool === "laser"
            }
            NamedSlot {
                objectName: "slot_22_canvas_touch_b"
                component_name: "CanvasTouchB"
                inputs: ({ workspace: ws })
                active: ws.presenting && AppBridge.tool === "select"
            }
            NamedSlot {
                objectName: "slot_23_canvas_touch_c"
                component_name: "CanvasTouchC"
                inputs: ({ workspace: ws })
                active: ws.presenting && AppBridge.tool === "laser"
            }
            NamedSlot {
                objectName: "slot_24_line_pair_host"
                component_name: "LinePairHost"
                inputs: ({ workspace: ws })
                active: !ws.presenting && (AppBridge.page_rows_a.count > 0 || AppBridge.mark_rows_a.count > 0)
            }
            // Built by its own component when it exists; fades in once created,
            // so at start it is made after the first frame, which it would
            // not show yet (a window without that flag makes it at once).
            Loader {
                id: states_slot
                objectName: "slot_25_canvas_states_host"
                readonly property url component: UiTools.component_url("CanvasStatesHost")
                readonly property bool available: UiTools.has_component("CanvasStatesHost")
                readonly property bool shown: !ws.presenting && AppBridge.page_rows_a.count === 0
                                              && AppBridge.mark_rows_a.count === 0
                readonly property bool first_frame_out: !ws.Window.window
                                                        || ws.Window.window.first_frame_out !== false
                active: shown && first_frame_out && available
                source: component
                onLoaded: {
                    if (item.workspace !== undefined)
                        item.workspace = ws
                    if (item.entered !== undefined)
                        item.entered = true
                }
            }
        }

        Rectangle {
            objectName: "sheet_border"
            x: 0
            y: 0
            width: ws.slide_view_width
            height: ws.slide_view_height
            color: "transparent"
            radius: ws.presenting ? 0 : 4
            border.width: ws.presenting ? 0 : 1
            border.color: Theme.mode === 2 ? "#ffffff" : Theme.mode === 1 ? UiTools.alpha("#ffffff", 0.08)
                                                                          : UiTools.alpha("#0f172a", 0.08)
        }
    }

    // ---- slot 26: the presenting overlay, built by its own component when
    // the first presentation starts and kept, hidden, between presentations:
    // making it anew would cost every start its first frame's time.
    Loader {
        id: overlay_slot
        objectName: "slot_26_presenting_overlay"
        readonly property url component: UiTools.component_url("PresentingOverlay")
        readonly property bool available: UiTools.has_component("PresentingOverlay")
        readonly property bool shown: ws.presenting
        property bool made: false
        onShownChanged: if (shown) made = true
        active: (shown || made) && available
        visible: shown
        source: component
        onLoaded: {
            ws.controls_hovered = false
            if (item.workspace !== undefined)
                item.workspace = ws
        }
    }
    // While presenting with the pointer at rest, the pointer is hidden over the
    // whole workspace. The handler is passive and above every control, so no
    // control under the resting pointer brings its own cursor back, and the
    // bar's buttons still take hover and clicks.
    Item {
        objectName: "pointer_hider"
        x: 0
        y: 0
        width: ws.width
        height: ws.height
        HoverHandler {
            objectName: "pointer_hider_handler"
            enabled: ws.presenting && !AppBridge.cursor_visible
            cursorShape: Qt.BlankCursor
        }
    }
    // The overlay's bar reports its hover as `bar_hovered`; changes only, not creation.
    Connections {
        target: overlay_slot.item
        ignoreUnknownSignals: true
        function onBar_hoveredChanged() {
            ws.controls_hover_changed(overlay_slot.item.bar_hovered)
        }
    }
}
