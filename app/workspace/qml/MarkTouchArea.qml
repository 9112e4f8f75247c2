// The select tool's pointer on one layer's marks: a press on a mark's box
// (the topmost, at least 4 px each way) selects the mark and starts its drag,
// moves drag it by their offset from the press in slide percent, the release
// or a cancel ends the drag once. A press beside every mark goes on to what
// lies beneath (the placed pages).
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

MouseArea {
    id: touch
    property MarkSheet sheet

    x: 0
    y: 0
    width: sheet ? sheet.width : 0
    height: sheet ? sheet.height : 0
    acceptedButtons: Qt.AllButtons
    enabled: sheet !== null && sheet.in_front && AppBridge.tool === "select" && !AppBridge.drawing_active
    // The mark whose drag this press holds, -1 none.
    property int held: -1

    onPressed: mouse => {
        const index = sheet.hit(mouse.x, mouse.y)
        if (index < 0) {
            mouse.accepted = false
            return
        }
        const id = sheet.mark_id_at(index)
        held = id
        AppBridge.select_mark(id)
        AppBridge.begin_mark_drag(id)
        AppBridge.mark_dragging = true
        const p = sheet.pointer_percent(id, mouse.x, mouse.y)
        AppBridge.mark_drag_x = p.x
        AppBridge.mark_drag_y = p.y
    }
    onPositionChanged: mouse => {
        if (held < 0 || !AppBridge.mark_dragging || AppBridge.selected_mark !== held)
            return
        const p = sheet.pointer_percent(held, mouse.x, mouse.y)
        AppBridge.drag_mark(held, p.x - AppBridge.mark_drag_x, p.y - AppBridge.mark_drag_y)
    }
    function finish() {
        if (held < 0)
            return
        held = -1
        if (AppBridge.mark_dragging) {
            AppBridge.mark_dragging = false
            AppBridge.commit_snapshot()
        }
    }
    onReleased: finish()
    onCanceled: finish()
    // The held mark gone from the rows (removed, the slide changed by a key)
    // still ends its drag, once: a drag left running would keep the pending
    // step open and hold back canvas resizes.
    Connections {
        target: touch.sheet
        function onRows_changed() {
            if (touch.held >= 0 && !touch.sheet.has_mark(touch.held))
                touch.finish()
        }
    }
    Component.onDestruction: finish()
}
