// The main window's root: the window, the main focus scope with the four
// bands (top region, tool column, editor workspace, bottom bar), the eighteen
// layers and the frame marker, plus the root's computed geometry and flags.
//
// Bands and layers are filled by their own components, loaded by file name
// when the file exists in this module:
//   bands:  TopRegion, ToolColumn, EditorWorkspace, PresentationSettingsPanel
//           (each is sized to its band).
//   layers: see the LayerSlot list below; a layer positions itself in window
//           coordinates and may have a bool `appeared`.
// What the root reads from its bands, when they provide it:
//   TopRegion:       strip_scroll_x, focus_file_button(), focus_theme_button()
//   ToolColumn:      anchor_item (the item the bottom band lines up with)
//   PresentationSettingsPanel is given window_width and popup_x, popup_y,
//                    popup_width, popup_height (the side band)
//   EditorWorkspace: slide_view_x, slide_view_y, slide_view_width, slide_view_height
// Components reach the root through the attached `Window.window`.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools
import Quillmere.Renderer
import Quillmere.Toolbar
import Quillmere.TopBar
import Quillmere.Window

Window {
    id: root
    objectName: "app_window"

    // The program's placement size when it gave one, else 1440 x 820.
    width: WindowStart.width
    height: WindowStart.height
    minimumWidth: 960
    minimumHeight: 480
    visible: false
    title: "Quillmere"
    color: presenting ? "#0b0f17" : Theme.mode === 1 ? "#0b1220" : Theme.mode === 2 ? "#000000" : "#eef1f6"

    readonly property bool presenting: AppBridge.presenting
    // Turned on by the program once the first frame is on screen: parts that
    // frame does not show are made after it.
    property bool first_frame_out: false

    // The size everything is laid out at: the window's, except while a
    // resize settles (OpenGL windows), when a frozen picture of the last
    // layout is shown stretched instead (resize_settle, settle_picture).
    readonly property real layout_width: settle.settled_width
    readonly property real layout_height: settle.settled_height

    ResizeSettleController {
        id: settle
        objectName: "resize_settle"
        window: root
        onSnapshot_requested: settle_picture.scheduleUpdate()
    }

    // Band layout: three rows (144, the rest, 64) and, in the middle row, two
    // cells (152, the rest); the bars collapse to 0 while presenting.
    readonly property real top_row_height: presenting ? 0 : 144
    readonly property real bottom_row_height: presenting ? 0 : 64
    readonly property real side_cell_width: presenting ? 0 : 152
    readonly property real middle_row_height: Math.max(0, layout_height - top_row_height - bottom_row_height)
    readonly property real workspace_width: Math.max(0, layout_width - side_cell_width)

    readonly property Item top_region: top_host.item as Item
    readonly property Item tool_column: side_host.item as Item
    readonly property Item workspace: workspace_host.item as Item
    readonly property Item bottom_bar: bottom_host.item as Item

    function band_value(band, name) {
        return band && band[name] !== undefined ? band[name] : 0
    }

    // The displayed slide inside the workspace.
    readonly property real slide_view_x: band_value(workspace, "slide_view_x")
    readonly property real slide_view_y: band_value(workspace, "slide_view_y")
    readonly property real slide_view_width: band_value(workspace, "slide_view_width")
    readonly property real slide_view_height: band_value(workspace, "slide_view_height")

    // Region geometry in window coordinates.
    readonly property real hdr_x: 0
    readonly property real hdr_y: 0
    readonly property real hdr_width: layout_width
    readonly property real hdr_height: top_row_height
    readonly property real strip_x: 0
    readonly property real strip_y: 50
    readonly property real strip_width: layout_width
    readonly property real strip_height: 90
    readonly property real rack_x: 0
    readonly property real rack_y: top_row_height
    readonly property real rack_width: side_cell_width
    readonly property real rack_height: middle_row_height
    readonly property real canvas_left: slide_view_x + side_cell_width
    readonly property real canvas_top: slide_view_y + top_row_height
    readonly property real canvas_width: slide_view_width
    readonly property real canvas_height: slide_view_height
    readonly property real ftr_x: 0
    readonly property real ftr_y: middle_row_height + top_row_height
    readonly property real ftr_width: layout_width
    readonly property real ftr_height: bottom_row_height
    readonly property real win_width: width
    readonly property real win_height: height
    // The style panel's place, as the tool rail's rules give it.
    readonly property var props_geometry: ToolRules.panel_geometry(layout_width, layout_height, presenting)
    readonly property real props_width_limit: props_geometry.panel_width
    readonly property real props_width: props_width_limit
    readonly property real props_bottom: props_geometry.bottom
    readonly property real props_height: props_geometry.max_height
    readonly property real props_top: props_geometry.y
    readonly property real props_x: props_geometry.x
    readonly property real props_y: props_top

    // The selected frame in window coordinates and the placement tests of the
    // placed-page bar.
    readonly property real frame_left_in_window: FrameDragState.frame_x + slide_view_x + side_cell_width
    readonly property real frame_right_in_window: frame_left_in_window + FrameDragState.frame_width
    readonly property real frame_top_in_window: FrameDragState.frame_y + slide_view_y + top_row_height
    readonly property real frame_bottom_in_window: frame_top_in_window + FrameDragState.frame_height
    readonly property real canvas_right: canvas_left + canvas_width
    // The selection and the window as the placed-page tools read them; the
    // rules of PageTools choose and place their panel.
    readonly property var page_tool_scene: ({
        window_width: layout_width, window_height: layout_height,
        canvas_left: canvas_left, canvas_top: canvas_top, canvas_width: canvas_width, canvas_height: canvas_height,
        frame_x: FrameDragState.frame_x, frame_y: FrameDragState.frame_y,
        frame_width: FrameDragState.frame_width, frame_height: FrameDragState.frame_height,
        presenting: presenting, is_cropped: FrameDragState.is_cropped,
        page_rows: AppBridge.page_rows_a ? AppBridge.page_rows_a.count : 0,
        ui_language: AppBridge.ui_language
    })
    readonly property var page_tool_layout: PageTools.layout(page_tool_scene, bar_wanted)
    readonly property bool room_above: page_tool_layout.above
    readonly property bool room_below: page_tool_layout.below
    readonly property bool room_right_in_canvas: page_tool_layout.right_of_frame
    readonly property bool room_left_in_canvas: page_tool_layout.left_of_frame
    readonly property bool room_right_of_canvas: page_tool_layout.right_of_canvas
    readonly property bool room_right: room_right_in_canvas || room_right_of_canvas
    readonly property real bar_room_height: page_tool_layout.available_height
    readonly property int inspector_action_count: page_tool_layout.inspector_rows
    readonly property real inspector_height: page_tool_layout.inspector_height
    readonly property bool page_tool_bar_fits: page_tool_layout.toolbar_fits
    // Measured once a panel is wanted (124 until then).
    readonly property real page_toolbar_width: page_tool_layout.toolbar_width
    readonly property bool inspector_fits: page_tool_layout.inspector_fits
    // 0 none, 1 the floating bar, 2 the toolbar, 3 the inspector.
    readonly property int page_tool_panel: page_tool_layout.panel

    // The page strip and its hover card.
    readonly property real page_strip_offset: band_value(top_region, "strip_scroll_x")
    readonly property real page_hover_x: TopBar.hover_card_x(page_strip_offset, AppBridge.hover_page)
    // The hovered PDF page is used on the current slide.
    property int use_counts_revision: 0
    readonly property bool hovered_page_on_slide: {
        root.use_counts_revision
        return AppBridge.hover_page >= 0 && AppBridge.hover_page < AppBridge.page_use_counts.count
               && TopBar.page_on_slide_in(AppBridge.page_use_counts, AppBridge.hover_page)
    }
    Connections {
        target: AppBridge.page_use_counts
        function onDataChanged() { root.use_counts_revision++ }
        function onModelReset() { root.use_counts_revision++ }
        function onRowsInserted() { root.use_counts_revision++ }
        function onRowsRemoved() { root.use_counts_revision++ }
    }

    // Where the tool column's anchor item lies in the window; (0, 0) while
    // the column has none. The bottom band lines up with its x.
    readonly property Item rack_anchor_item: {
        const a = band_value(tool_column, "anchor_item")
        return a ? a : null
    }
    readonly property point rack_anchor_position: {
        const a = rack_anchor_item
        if (!a)
            return Qt.point(0, 0)
        // Read so that a move of the anchor or its band recomputes this.
        a.x; a.y; a.width; a.height; root.top_row_height; root.side_cell_width; root.layout_width; root.layout_height
        const p = a.mapToItem(null, 0, 0)
        return Qt.point(p.x, p.y)
    }

    // What is open.
    readonly property bool confirm_dialog_open: WindowKeys.confirm_dialog_open(AppBridge.dialog_kind)
    readonly property bool modal_or_menu_open: confirm_dialog_open || AppBridge.about_open
                                               || AppBridge.custom_resolution_open || AppBridge.page_preview_open
                                               || AppBridge.file_menu_open || AppBridge.theme_picker_open
                                               || AppBridge.help_menu_open || AppBridge.source_list_open
    readonly property bool any_popup_open: modal_or_menu_open
    readonly property bool popup_or_dialog_open: modal_or_menu_open || AppBridge.file_menu_open
                                                 || AppBridge.theme_picker_open
                                                 || AppBridge.open_settings_popup !== 0
                                                 || AppBridge.dialog_kind !== ""
    readonly property bool frame_pump_on: AppBridge.performance_mode && AppBridge.keep_animating

    // The common condition of the placed-page bar's three placements.
    readonly property bool bar_wanted: PageTools.wanted(AppBridge.selected_page, presenting, AppBridge.tool,
                                                        any_popup_open, AppBridge.open_settings_popup,
                                                        AppBridge.live_page_id)

    // Frame marker: 8 px inside the top-left corner of the placed page being
    // edited, at (0, 0) otherwise.
    readonly property real marker_x: AppBridge.live_page_id < 0 ? 0
                                     : Math.max(FrameDragState.frame_x, 0) + slide_view_x + side_cell_width + 8
    readonly property real marker_y: AppBridge.live_page_id < 0 ? 0
                                     : Math.max(FrameDragState.frame_y, 0) + slide_view_y + top_row_height + 8

    // Whether the keys are already with the main scope or something in it.
    function key_owner_inside_main_scope() {
        for (let it = root.activeFocusItem; it; it = it.parent) {
            if (it === main_scope)
                return true
        }
        return false
    }

    // Gives the keys to the main focus scope.
    function focus_main_scope() {
        main_scope.forceActiveFocus()
        // A focus scope hands the keys on to the child it focused last; the
        // scope itself must hold them, so its own focused child lets go. What
        // lies inside that child keeps its focus for the next time it is given.
        let link = null
        for (let it = root.activeFocusItem; it && it !== main_scope && it !== key_scope; it = it.parent) {
            if (it.focus)
                link = it
        }
        if (link)
            link.focus = false
    }

    // Closes the style panel from a handler inside it (the panel goes away
    // after the handler), optionally giving the keys back to the main scope.
    function close_style_panel(give_focus) {
        AppBridge.style_panel_open = false
        if (give_focus)
            focus_main_scope()
    }

    // Focus reactions: a menu, dialog, the page preview or the slideshow takes
    // the keys; when the last pop-up closes the keys go back to the button
    // that opened it, as menu_focus_target recorded.
    onModal_or_menu_openChanged: {
        if (modal_or_menu_open && !AppBridge.custom_resolution_open)
            focus_main_scope()
        AppBridge.focus_request = modal_or_menu_open
    }
    onConfirm_dialog_openChanged: {
        if (confirm_dialog_open)
            focus_main_scope()
    }
    onPopup_or_dialog_openChanged: {
        if (popup_or_dialog_open)
            return
        AppBridge.focus_request = false
        const target = AppBridge.menu_focus_target
        if (target === 1 && top_region && top_region.focus_file_button)
            top_region.focus_file_button()
        else if (target !== 0 && target !== 1 && top_region && top_region.focus_theme_button)
            top_region.focus_theme_button()
        else
            focus_main_scope()
        AppBridge.menu_focus_target = 0
    }
    onPresentingChanged: {
        if (presenting)
            focus_main_scope()
    }
    // A press that no control takes gives the keys back to the main scope;
    // the press itself goes on to whatever lies under the pointer.
    Component.onCompleted: WindowKeys.watch_presses(root)

    onCanvas_widthChanged: AppBridge.canvas_resized()
    onCanvas_heightChanged: AppBridge.canvas_resized()
    onPage_strip_offsetChanged: AppBridge.page_strip_hover(page_strip_offset)

    // Everything the window shows, at the layout size.
    Item {
        id: settle_content
        objectName: "settle_content"
        width: root.layout_width
        height: root.layout_height

        // The root focus scope: the main content and every layer, so that a key
        // a focused control inside a layer leaves still reaches the shortcuts.
        // Neither handler accepts the event.
        FocusScope {
            id: key_scope
            objectName: "key_scope"
            x: 0
            y: 0
            width: root.layout_width
            height: root.layout_height
            focus: true
            // The scopes are no stops of their own: a Tab that wraps past the
            // last control would land on them and they would hand the keys
            // straight back to that control.
            activeFocusOnTab: false

            Keys.onPressed: (event) => {
                WindowKeys.key_pressed(event.key, event.modifiers, root.slide_view_width, root.slide_view_height,
                                       root.activeFocusItem)
                event.accepted = false
            }
            Keys.onReleased: (event) => {
                WindowKeys.key_released(event.modifiers)
                event.accepted = false
            }

            FocusScope {
                id: main_scope
                objectName: "main_scope"
                x: 0
                y: 0
                width: root.layout_width
                height: root.layout_height
                focus: true
                activeFocusOnTab: false

                Item {
                    id: top_clip
                    objectName: "top_clip"
                    clip: root.presenting
                    Rectangle {
                        id: top_band
                        objectName: "top_band"
                        x: 0
                        y: 0
                        width: root.layout_width
                        height: root.top_row_height
                        color: "transparent"
                        visible: !root.presenting
                        Loader {
                            id: top_host
                            objectName: "top_host"
                            anchors.fill: parent
                            source: UiTools.component_url("TopRegion")
                        }
                    }
                }

                Item {
                    id: middle_row
                    objectName: "middle_row"
                    x: 0
                    y: root.top_row_height
                    width: root.layout_width
                    height: root.middle_row_height

                    Item {
                        id: side_clip
                        objectName: "side_clip"
                        clip: root.presenting
                        Rectangle {
                            id: side_band
                            objectName: "side_band"
                            x: 0
                            y: 0
                            width: root.side_cell_width
                            height: root.middle_row_height
                            color: "transparent"
                            visible: !root.presenting
                            Loader {
                                id: side_host
                                objectName: "side_host"
                                anchors.fill: parent
                                source: UiTools.component_url("ToolColumn")
                            }
                        }
                    }

                    Rectangle {
                        id: workspace_band
                        objectName: "workspace_band"
                        x: root.side_cell_width
                        y: 0
                        width: root.workspace_width
                        height: root.middle_row_height
                        color: "transparent"
                        Loader {
                            id: workspace_host
                            objectName: "workspace_host"
                            anchors.fill: parent
                            source: UiTools.component_url("EditorWorkspace")
                        }
                    }
                }

                Item {
                    id: bottom_clip
                    objectName: "bottom_clip"
                    clip: root.presenting
                    Rectangle {
                        id: bottom_band
                        objectName: "bottom_band"
                        x: 0
                        y: root.top_row_height + root.middle_row_height
                        width: root.layout_width
                        height: root.bottom_row_height
                        color: "transparent"
                        visible: !root.presenting
                        Loader {
                            id: bottom_host
                            objectName: "bottom_host"
                            anchors.fill: parent
                            source: UiTools.component_url("PresentationSettingsPanel")
                        }
                        // The panel's inputs: the window's width, and the side
                        // band's rectangle, which its pop-ups leave free.
                        Binding {
                            target: bottom_host.item
                            when: bottom_host.status === Loader.Ready
                            property: "window_width"
                            value: root.layout_width
                        }
                        Binding {
                            target: bottom_host.item
                            when: bottom_host.status === Loader.Ready
                            property: "popup_x"
                            value: root.rack_anchor_position.x
                        }
                        Binding {
                            target: bottom_host.item
                            when: bottom_host.status === Loader.Ready
                            property: "popup_y"
                            value: root.rack_anchor_position.y
                        }
                        Binding {
                            target: bottom_host.item
                            when: bottom_host.status === Loader.Ready
                            property: "popup_width"
                            value: root.side_cell_width
                        }
                        Binding {
                            target: bottom_host.item
                            when: bottom_host.status === Loader.Ready
                            property: "popup_height"
                            value: root.middle_row_height
                        }
                    }
                }

                LayerSlot {
                    objectName: "layer_0"
                    component_name: "PageDragGhost"
                    shown: PageDragState.dragging
                }
            }

            LayerSlot {
                objectName: "layer_1"
                component_name: "PagePreview"
                shown: AppBridge.page_preview_open
            }
            LayerSlot {
                objectName: "layer_2"
                component_name: "CustomResolutionDialog"
                shown: AppBridge.custom_resolution_open
            }
            LayerSlot {
                objectName: "layer_3"
                component_name: "PageHoverCard"
                // The preview and the size dialog lie over the strip: a card
                // hovered under their scrim names a page nobody sees.
                shown: AppBridge.hover_page >= 0 && !PageDragState.dragging && !AppBridge.file_menu_open
                       && !AppBridge.theme_picker_open && !AppBridge.about_open && !root.presenting
                       && !AppBridge.page_preview_open && !AppBridge.custom_resolution_open
                       && TopBar.hover_card_shown(AppBridge.hover_page, root.page_hover_x, root.layout_width)
            }
            LayerSlot {
                objectName: "layer_4"
                component_name: "HelpMenu"
                shown: AppBridge.help_menu_open && !root.presenting
            }
            LayerSlot {
                objectName: "layer_5"
                component_name: "AboutDialog"
                shown: AppBridge.about_open
            }
            LayerSlot {
                objectName: "layer_6"
                component_name: "FileMenu"
                shown: AppBridge.file_menu_open
            }
            LayerSlot {
                objectName: "layer_7"
                component_name: "StylePanel"
                // Several hundred objects: made between frames so that the press
                // that opens it (a new text box) is drawn at once.
                asynchronous: true
                shown: AppBridge.style_panel_open && !root.presenting && !root.any_popup_open
            }
            LayerSlot {
                objectName: "layer_8"
                component_name: "TooltipBubble"
                shown: AppBridge.tooltip_text !== "" && !root.presenting && !root.any_popup_open
            }
            LayerSlot {
                objectName: "layer_9"
                component_name: "PlacedPageActionBar"
                shown: root.page_tool_panel === 1
            }
            LayerSlot {
                objectName: "layer_10"
                component_name: "PlacedPageToolbar"
                shown: root.page_tool_panel === 2
            }
            LayerSlot {
                objectName: "layer_11"
                component_name: "SelectionInspector"
                shown: root.page_tool_panel === 3
            }

            // Frame marker: redrawn on every animation frame in performance mode,
            // invisible (transparent, opacity below 0.022).
            Item {
                id: frame_marker
                objectName: "frame_marker"
                x: root.marker_x
                y: root.marker_y
                width: 2
                height: 2
                opacity: root.frame_pump_on ? 0.02 + 0.002 * (AppBridge.frame_tick - Math.floor(AppBridge.frame_tick)) : 0.02
                Item {
                    objectName: "frame_marker_clip"
                    clip: !root.frame_pump_on
                    Rectangle {
                        objectName: "frame_marker_rect"
                        width: 2
                        height: 2
                        color: "#00000000"
                        visible: root.frame_pump_on
                    }
                }
            }

            LayerSlot {
                objectName: "layer_12"
                component_name: "SlideMenuHost"
                shown: AppBridge.slide_menu_index >= 0
            }
            LayerSlot {
                objectName: "layer_13"
                component_name: "SourceListHost"
                shown: AppBridge.source_list_open
            }
            LayerSlot {
                objectName: "layer_14"
                component_name: "Toast"
                shown: AppBridge.status_text !== ""
            }
            LayerSlot {
                objectName: "layer_15"
                component_name: "ThemePicker"
                shown: AppBridge.theme_picker_open
            }
            LayerSlot {
                objectName: "layer_16"
                component_name: "DimOverlay"
                shown: AppBridge.repaint_pulse
            }
            LayerSlot {
                objectName: "layer_17"
                component_name: "ModalDialog"
                shown: AppBridge.dialog_kind !== ""
                       && (AppBridge.dialog_kind !== "recover"
                           || (!root.presenting && AppBridge.open_settings_popup === 0
                               && !AppBridge.file_menu_open && !AppBridge.theme_picker_open))
            }
        }
    }

    ShaderEffectSource {
        id: settle_picture
        objectName: "settle_picture"
        width: root.width
        height: root.height
        sourceItem: settle_content
        live: false
        hideSource: settle.snapshot_shown
        visible: settle.snapshot_shown
        smooth: true
    }
}
