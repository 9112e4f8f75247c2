// One mark on a transition layer (or the stroke being drawn): its bounding
// box on the layer, the selection frame, shape, text or note box by kind, and
// the touch area that selects and drags it with the select tool.
import QtQuick
import Quillmere.Ui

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

    function num(v) { return v === undefined || v === null ? 0 : Number(v) }
    readonly property int mark_id: row && row.id !== undefined ? row.id : -1
    readonly property string kind: row && row.kind !== undefined ? String(row.kind) : ""
    readonly property real row_x: num(row ? row.x : 0)
    readonly property real row_y: num(row ? row.y : 0)
    readonly property real row_w: num(row ? row.w : 0)
    readonly property real row_h: num(row ? row.h : 0)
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

    Item {
        objectName: "mark_content"
        x: 0
        y: 0
        width: mark.width
        height: mark.height

        Loader {
            objectName: "mark_selection_slot"
            active: AppBridge.selected_mark === mark.mark_id && AppBridge.tool === "select" && !AppBridge.presenting
            sourceComponent: Component {
                Rectangle {
                    objectName: "mark_selection_frame"
                    x: -4
                    y: -4
                    width: mark.width + 8
                    height: mark.height + 8
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: "#1f5faf"
                }
            }
        }
        Loader {
            objectName: "mark_shape_slot"
            active: mark.kind !== "text" && mark.kind !== "note"
            sourceComponent: Component {
                Item {
                    objectName: "mark_shape"
                    width: mark.width
                    height: mark.height
                }
            }
        }
        Loader {
            objectName: "mark_text_slot"
            active: mark.kind === "text"
            sourceComponent: Component {
                Item {
                    objectName: "mark_text"
                    width: mark.width
                    height: mark.height
                }
            }
        }
        Loader {
            objectName: "mark_note_slot"
            active: mark.kind === "note"
            sourceComponent: Component {
                Item {
                    objectName: "mark_note"
                    width: mark.width
                    height: mark.height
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
            enabled: mark.in_front && AppBridge.tool === "select" && !AppBridge.drawing_active
            onPressed: mouse => {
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
                if (AppBridge.mark_dragging) {
                    AppBridge.mark_dragging = false
                    AppBridge.commit_snapshot()
                }
            }
            onReleased: finish()
            onCanceled: finish()
        }
    }
}
