// The pointer on one layer's placed pages, other than the selected one: a
// press on a page's body or one of its eight handle zones (the topmost page
// there) selects the page, which makes its whole view, and hands the press to
// that view's router as the zone's own area would; moves and the release
// follow it there. A press on the selected page, or beside every page, goes
// on to what lies beneath (the selected page's own areas, the desk).
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

MouseArea {
    id: touch
    property PageSheet sheet

    x: 0
    y: 0
    width: sheet ? sheet.width : 0
    height: sheet ? sheet.height : 0
    acceptedButtons: Qt.AllButtons
    hoverEnabled: false
    enabled: sheet !== null && sheet.in_front
    // The press held: its zone and the view it went to.
    property int held_area: -1
    property Item held_view: null

    // The pointer in the zone's own coordinates, on the view as it lies now.
    function local(view, area, mx, my) {
        const p = view.mapFromItem(touch, mx, my)
        const zone = WorkspaceRules.router_area_rect(area, view.width, view.height)
        return Qt.point(p.x - zone.x, p.y - zone.y)
    }
    onPressed: mouse => {
        const h = sheet.hit(mouse.x, mouse.y)
        if (h.index < 0 || sheet.live_view(h.index) !== null) {
            mouse.accepted = false
            return
        }
        AppBridge.selected_page = h.id
        const view = sheet.live_view(h.index)
        if (!view) {
            mouse.accepted = false
            return
        }
        held_area = h.area
        held_view = view
        const p = local(view, h.area, mouse.x, mouse.y)
        view.router_press(h.area, p.x, p.y)
    }
    onPositionChanged: mouse => {
        if (!pressed || held_area < 0 || !held_view)
            return
        const p = local(held_view, held_area, mouse.x, mouse.y)
        held_view.router_drag(held_area, p.x, p.y)
    }
    function finish() {
        if (held_area < 0)
            return
        const v = held_view
        held_area = -1
        held_view = null
        if (v) {
            v.router_release()
        } else {
            AppBridge.drag_end()
            FrameDragState.gesture = -1
        }
    }
    onReleased: finish()
    onCanceled: finish()
    Component.onDestruction: finish()
}
