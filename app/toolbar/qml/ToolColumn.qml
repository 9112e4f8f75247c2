// The tool rail at the window's left edge: tool buttons, the stroke pill,
// quick colours, the marks header and the side-panel cells, in one scrolling
// column. Every size follows the rail's own height and the current slide's
// mark count (ToolRules.sizing); the values are properties here so that the
// cells can read them through `tool_bar`.
//
// Cells filled by other components (loaded by name when the file exists; each
// is 136 px wide at x 8 of the rail, brings its own height and gets the rail
// as `tool_bar` when it declares that property):
//   SidePanelActions   while compact
//   UndoButton         while not compact
//   ClearMarksButton   while not compact
//   MarksEmptyHintHost while the slide has no marks
//   MarksList          the marks list (shows the first marks_shown rows and,
//                      while more_line, the "+{} more" line)
// Drawn over the rail, outside the column, placing themselves in it:
//   KeyHintList        while shortcuts_a_visible
//   KeyHintList2       while shortcuts_b_visible
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

Rectangle {
    id: rail
    objectName: "tool_bar"

    // The item the window lines the bottom band's pop-up area up with.
    readonly property Item anchor_item: rail

    // The window's side band sizes the rail (152 wide, 0 while presenting).
    width: 152
    height: 651
    color: Theme.panel
    clip: true

    readonly property int mark_count: AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0
    readonly property var sizing: ToolRules.sizing(height, mark_count)
    readonly property bool compact: sizing.compact
    readonly property bool dense: sizing.dense
    readonly property real column_spacing: sizing.column_spacing
    readonly property real padding_top: sizing.padding_top
    readonly property real padding_bottom: sizing.padding_bottom
    readonly property real grid_row_gap: sizing.grid_row_gap
    readonly property real button_height: sizing.button_height
    readonly property real icon_top: sizing.icon_top
    readonly property real label_top: sizing.label_top
    readonly property real mark_row_height: sizing.mark_row_height
    readonly property real reserved_height: sizing.reserved_height
    readonly property real free_height: sizing.free_height
    readonly property bool empty_hint_tall: sizing.empty_hint_tall
    readonly property bool marks_fit: sizing.marks_fit
    readonly property int marks_shown: sizing.marks_shown
    readonly property bool more_line: sizing.more_line
    readonly property real marks_need: sizing.marks_need
    readonly property bool shortcuts_a_visible: sizing.shortcuts_a_visible
    readonly property bool shortcuts_b_visible: sizing.shortcuts_b_visible
    readonly property string count_text: ToolRules.count_text(mark_count)
    readonly property real content_width: 136
    readonly property bool more_below: ToolRules.more_below(scroll.contentHeight, scroll.contentY, height)

    readonly property alias scroll: scroll
    readonly property alias column: column
    readonly property alias tool_grid: tool_grid
    readonly property alias stroke_caption: stroke_caption
    readonly property alias properties_toggle: properties_toggle
    readonly property alias marks_header: marks_header
    readonly property alias more_below_hint: more_below_hint

    // The quick colours; the sixth is lighter on the dark rail.
    readonly property var quick_colors: [
        "#e5484d", "#ff8a3d", "#ffb224",
        "#1fa67a", "#2d7ff9", UiTools.pick(Theme.mode, "#344054", "#e2e8f0", "#344054")
    ]

    // What a pointer click on any control of the rail does first.
    function close_popups() {
        AppBridge.open_settings_popup = 0
        AppBridge.file_menu_open = false
        AppBridge.theme_picker_open = false
        AppBridge.help_menu_open = false
    }

    // Makes `id` the active tool. Leaving a selected text or note mark for
    // another tool ends its edit first; Line draws without heads, Arrow with
    // at least one.
    function select_tool(id) {
        if (ToolRules.ends_text_edit(AppBridge.tool, id, AppBridge.selected_mark, AppBridge.selected_mark_kind))
            AppBridge.select_mark(-1)
        const heads = ToolRules.arrow_heads_after(id, AppBridge.arrow_heads)
        if (heads !== AppBridge.arrow_heads)
            AppBridge.arrow_heads = heads
        AppBridge.tool = id
    }

    // A click on the rail's background, outside every control.
    MouseArea {
        objectName: "background_touch"
        anchors.fill: parent
        onClicked: rail.close_popups()
    }

    Rectangle {
        objectName: "border_line"
        x: rail.width - 1
        y: 0
        width: 1
        height: rail.height
        color: Theme.line
    }

    RailSlot {
        objectName: "key_hint_list"
        component_name: "KeyHintList"
        shown: rail.shortcuts_a_visible
        tool_bar: rail
    }
    RailSlot {
        objectName: "key_hint_list_2"
        component_name: "KeyHintList2"
        shown: rail.shortcuts_b_visible
        tool_bar: rail
    }

    Flickable {
        id: scroll
        objectName: "tool_scroll"
        // Whole pixels: centring the 151 px area in the 152 px rail would put
        // every 1 px line and every glyph on a half pixel.
        x: 0
        y: 0
        width: Math.max(rail.width - 1, 0)
        height: rail.height
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        // Between the cells the background still closes the pop-ups.
        MouseArea {
            objectName: "column_background_touch"
            width: scroll.contentWidth
            height: scroll.contentHeight
            onClicked: rail.close_popups()
        }

        Column {
            id: column
            objectName: "tool_column"
            x: 0
            y: 0
            width: 151
            leftPadding: 8
            rightPadding: 7
            topPadding: rail.padding_top
            bottomPadding: rail.padding_bottom
            spacing: rail.column_spacing

            Grid {
                id: tool_grid
                objectName: "tool_grid"
                columns: 2
                columnSpacing: 8
                rowSpacing: rail.grid_row_gap
                // The twelve tools in rail order, two a row; written out rather
                // than repeated from a list, which would cost each button a
                // model entry and its bindings read through it at start.
                ToolBarButton {
                    objectName: "tool_select"
                    tool_bar: rail
                    tool_id: "select"
                    icon_name: "mouse-pointer-2"
                    label: qsTr("Chọn")
                }
                ToolBarButton {
                    objectName: "tool_pen"
                    tool_bar: rail
                    tool_id: "pen"
                    icon_name: "pencil"
                    label: qsTr("Bút")
                }
                ToolBarButton {
                    objectName: "tool_hi"
                    tool_bar: rail
                    tool_id: "hi"
                    icon_name: "highlighter"
                    label: qsTr("Tô sáng")
                }
                ToolBarButton {
                    objectName: "tool_line"
                    tool_bar: rail
                    tool_id: "line"
                    icon_name: "slash"
                    label: qsTr("Đường")
                }
                ToolBarButton {
                    objectName: "tool_arrow"
                    tool_bar: rail
                    tool_id: "arrow"
                    icon_name: "move-up-right"
                    label: qsTr("Mũi tên")
                }
                ToolBarButton {
                    objectName: "tool_rect"
                    tool_bar: rail
                    tool_id: "rect"
                    icon_name: "square"
                    label: qsTr("Khung")
                }
                ToolBarButton {
                    objectName: "tool_ellipse"
                    tool_bar: rail
                    tool_id: "ellipse"
                    icon_name: "circle"
                    label: qsTr("Elip")
                }
                ToolBarButton {
                    objectName: "tool_cloud"
                    tool_bar: rail
                    tool_id: "cloud"
                    icon_name: "revision-cloud"
                    label: qsTr("Mây")
                }
                ToolBarButton {
                    objectName: "tool_text"
                    tool_bar: rail
                    tool_id: "text"
                    icon_name: "type"
                    label: qsTr("Chữ")
                }
                ToolBarButton {
                    objectName: "tool_note"
                    tool_bar: rail
                    tool_id: "note"
                    icon_name: "sticky-note"
                    label: qsTr("Ghi chú")
                }
                ToolBarButton {
                    objectName: "tool_laser"
                    tool_bar: rail
                    tool_id: "laser"
                    icon_name: "pointer"
                    label: qsTr("Chỉ điểm")
                }
                ToolBarButton {
                    objectName: "tool_eraser"
                    tool_bar: rail
                    tool_id: "eraser"
                    icon_name: "eraser"
                    label: qsTr("Tẩy")
                }
            }

            StrokeCaption {
                id: stroke_caption
                objectName: "stroke_caption"
            }

            PropertiesToggle {
                id: properties_toggle
                objectName: "properties_toggle"
                tool_bar: rail
            }

            // Quick colours: two rows of three 24 px chips 12 px apart,
            // centred in the 136 px (x 20, 56, 92).
            Item {
                objectName: "quick_colors_1"
                width: 136
                height: 24
                PaletteSwatch {
                    objectName: "quick_color_0"
                    x: 20
                    y: 0
                    swatch_color: rail.quick_colors[0]
                }
                PaletteSwatch {
                    objectName: "quick_color_1"
                    x: 56
                    y: 0
                    swatch_color: rail.quick_colors[1]
                }
                PaletteSwatch {
                    objectName: "quick_color_2"
                    x: 92
                    y: 0
                    swatch_color: rail.quick_colors[2]
                }
            }
            Item {
                objectName: "quick_colors_2"
                width: 136
                height: 24
                PaletteSwatch {
                    objectName: "quick_color_3"
                    x: 20
                    y: 0
                    swatch_color: rail.quick_colors[3]
                }
                PaletteSwatch {
                    objectName: "quick_color_4"
                    x: 56
                    y: 0
                    swatch_color: rail.quick_colors[4]
                }
                PaletteSwatch {
                    objectName: "quick_color_5"
                    x: 92
                    y: 0
                    swatch_color: rail.quick_colors[5]
                }
            }

            RailSlot {
                objectName: "side_panel_actions"
                component_name: "SidePanelActions"
                shown: rail.compact
                tool_bar: rail
            }
            RailSlot {
                objectName: "undo_button"
                component_name: "UndoButton"
                shown: !rail.compact
                tool_bar: rail
            }
            RailSlot {
                objectName: "clear_marks_button"
                component_name: "ClearMarksButton"
                shown: !rail.compact
                tool_bar: rail
            }

            MarksHeader {
                id: marks_header
                objectName: "marks_header"
                mark_count: rail.mark_count
                count_text: rail.count_text
            }

            RailSlot {
                objectName: "marks_empty_hint_host"
                component_name: "MarksEmptyHintHost"
                shown: rail.mark_count === 0
                tool_bar: rail
            }
            RailSlot {
                objectName: "marks_list"
                component_name: "MarksList"
                shown: true
                tool_bar: rail
            }
        }
    }

    // The band that says the column goes on below the visible part.
    Item {
        id: more_below_hint
        objectName: "more_below_hint"
        visible: rail.more_below
        x: 0
        y: rail.height - 36
        width: rail.width
        height: 36

        Rectangle {
            x: 0
            y: 0
            width: Math.max(rail.width - 1, 0)
            height: 36
            gradient: Gradient {
                GradientStop { position: 0; color: UiTools.alpha(Theme.panel, 0) }
                GradientStop { position: 0.7; color: Theme.panel }
                GradientStop { position: 1; color: Theme.panel }
            }

            TintedIcon {
                Accessible.role: Accessible.Graphic
                x: (parent.width - 14) / 2
                y: 20
                width: 14
                height: 14
                name: "chevron-down"
                color: Theme.muted
            }
        }
    }
}
