// One mark on a transition layer (or the stroke being drawn): its bounding
// box on the layer, the selection frame, shape, text or note box by kind, and
// the touch area that selects and drags it with the select tool.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: mark
    objectName: "mark_layer"

    property Item workspace
    property string layer_name
    property var row
    property int row_index: -1
    property real canvas_w: 0
    property real canvas_h: 0
    property bool in_front: false
    // False where the layer's own touch area takes the pointer for every mark.
    property bool takes_pointer: true
    // For the stroke being drawn: the object whose "path" the shape shows,
    // read in C++ (the row then carries no path).
    property QtObject path_feed: null

    function num(v) { return v === undefined || v === null ? 0 : Number(v) }
    readonly property int mark_id: row && row.id !== undefined ? row.id : -1
    readonly property string kind: row && row.kind !== undefined ? String(row.kind) : ""
    // The row carries its box twice from one computation; the canvas reads box_*.
    function box_field(name, plain) {
        if (!row)
            return 0
        const v = row[name]
        return num(v !== undefined ? v : row[plain])
    }
    readonly property real row_x: box_field("box_x", "x")
    readonly property real row_y: box_field("box_y", "y")
    readonly property real row_w: box_field("box_w", "w")
    readonly property real row_h: box_field("box_h", "h")
    // Stroke width too for an output 1920 px wide, as the exports draw it.
    readonly property real stroke_w: WorkspaceRules.stroke_px(num(row ? row.stroke_width : 0), canvas_w)
    // Text size for an output 1920 px wide, scaled with the slide as drawn.
    readonly property real text_px: WorkspaceRules.text_px(num(row ? row.font_size : 0), canvas_w)
    readonly property bool text_bold: row ? row.bold === true : false
    readonly property string row_text: row && row.text !== undefined ? String(row.text) : ""
    readonly property color row_color: row && row.color !== undefined ? row.color : "#000000"
    readonly property bool outline_shown: AppBridge.selected_mark === mark_id && AppBridge.tool === "select"
                                          && !AppBridge.presenting
    readonly property color outline_color: UiTools.pick(Theme.mode, "#1f5faf", "#6fa0e6", "#f38518")
    readonly property rect box: WorkspaceRules.mark_box(canvas_w, canvas_h, row_x, row_y, row_w, row_h)
    readonly property bool selected: in_front && AppBridge.selected_mark === mark_id
    readonly property alias touch_area: touch

    x: box.x
    y: box.y
    width: box.width
    height: box.height
    opacity: row && row.opacity !== undefined ? row.opacity : 1

    onSelectedChanged: {
        if (selected)
            AppBridge.selected_mark_kind = kind
    }
    Component.onCompleted: {
        if (selected)
            AppBridge.selected_mark_kind = kind
    }

    // The pointer in slide percent: the row's start plus the pointer over the
    // layer's canvas (the box may be clamped to 4 px, the canvas never is).
    function pointer_x_percent(px) { return WorkspaceRules.mark_pointer_percent(row_x, px, canvas_w) }
    function pointer_y_percent(py) { return WorkspaceRules.mark_pointer_percent(row_y, py, canvas_h) }
    // Whether the mark hides the point (lx, ly) of `item` from view (a text or
    // note box, the inside of a fill): there a handle drawn beneath is not seen.
    function covers_at(item, lx, ly) {
        const p = mark.mapFromItem(item, lx, ly)
        return WorkspaceRules.mark_covers(row, width, height, p.x, p.y)
    }

    Item {
        objectName: "mark_content"
        x: 0
        y: 0
        width: mark.width
        height: mark.height

        // Shapes paint their outline into their own picture (one opacity
        // group); text and notes get it here, beneath the text.
        Loader {
            objectName: "mark_selection_slot"
            active: mark.outline_shown && (mark.kind === "text" || mark.kind === "note")
            sourceComponent: Component {
                Rectangle {
                    objectName: "mark_selection_frame"
                    x: -5
                    y: -5
                    width: mark.width + 10
                    height: mark.height + 10
                    radius: 4
                    color: "transparent"
                    border.width: 1.5
                    border.color: mark.outline_color
                }
            }
        }
        Loader {
            objectName: "mark_shape_slot"
            active: mark.kind !== "text" && mark.kind !== "note"
            sourceComponent: Component {
                MarkShape {
                    objectName: "mark_shape"
                    width: mark.width
                    height: mark.height
                    path: mark.row && mark.row.path !== undefined ? String(mark.row.path) : ""
                    feed: mark.path_feed
                    feed_property: "path"
                    view_width: mark.num(mark.row ? mark.row.box_w_px : 0)
                    view_height: mark.num(mark.row ? mark.row.box_h_px : 0)
                    stroke_width: mark.stroke_w
                    color: mark.row_color
                    fill: mark.row ? mark.row.fill === true : false
                    fill_color: mark.row && mark.row.fill_color !== undefined ? mark.row.fill_color : "transparent"
                    outline_shown: mark.outline_shown
                    outline_color: mark.outline_color
                }
            }
        }
        Loader {
            objectName: "mark_text_slot"
            active: mark.kind === "text"
            sourceComponent: Component {
                Text {
                    objectName: "mark_text"
                    renderType: Text.NativeRendering
                    width: mark.width
                    height: mark.height
                    text: mark.row_text
                    textFormat: Text.PlainText
                    color: mark.row_color
                    font.pixelSize: mark.text_px
                    font.weight: mark.text_bold ? Font.Bold : Font.Normal
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                }
            }
        }
        Loader {
            objectName: "mark_note_slot"
            active: mark.kind === "note"
            sourceComponent: Component {
                Rectangle {
                    objectName: "mark_note"
                    width: mark.width
                    height: mark.height
                    radius: 3
                    color: mark.row_color

                    Text {
                        objectName: "mark_note_text"
                        x: mark.canvas_w * 0.003125
                        y: mark.canvas_w * 0.0020833333333333333
                        width: mark.width - mark.canvas_w * 0.00625
                        height: mark.height - mark.canvas_w * 0.004166666666666667
                        text: mark.row_text
                        textFormat: Text.PlainText
                        color: "#151719"
                        font.pixelSize: mark.text_px
                        font.weight: mark.text_bold ? Font.Bold : Font.Normal
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignTop
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                    }
                }
            }
        }
        MouseArea {
            id: touch
            objectName: "mark_touch_area"
            x: 0
            y: 0
            width: mark.width
            height: mark.height
            acceptedButtons: Qt.AllButtons
            enabled: mark.takes_pointer && mark.in_front && AppBridge.tool === "select" && !AppBridge.drawing_active
            // Whether this area took the press of the running drag.
            property bool holding: false
            onPressed: mouse => {
                holding = true
                AppBridge.select_mark(mark.mark_id)
                AppBridge.begin_mark_drag(mark.mark_id)
                AppBridge.mark_dragging = true
                AppBridge.mark_drag_x = mark.pointer_x_percent(mouse.x)
                AppBridge.mark_drag_y = mark.pointer_y_percent(mouse.y)
            }
            onPositionChanged: mouse => {
                if (AppBridge.mark_dragging && AppBridge.selected_mark === mark.mark_id)
                    AppBridge.drag_mark(mark.mark_id, mark.pointer_x_percent(mouse.x) - AppBridge.mark_drag_x,
                                        mark.pointer_y_percent(mouse.y) - AppBridge.mark_drag_y)
            }
            function finish() {
                holding = false
                if (AppBridge.mark_dragging) {
                    AppBridge.mark_dragging = false
                    AppBridge.commit_snapshot()
                }
            }
            onReleased: finish()
            onCanceled: finish()
            // A view that goes while it holds the drag (its row removed, the
            // slide changed by a key) still ends it, once; a drag left running
            // would keep the pending step open and hold back canvas resizes.
            Component.onDestruction: {
                if (holding)
                    finish()
            }
        }
    }
}
