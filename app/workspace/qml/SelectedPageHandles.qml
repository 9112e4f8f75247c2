// The selected page's handles above every other page and mark of its layer:
// at a small zoom a neighbour's frame, its hit zones or a mark's box overlap
// them, and a handle the user sees must still answer. Each area lies where the
// page's own router area lies and hands the press to that page's router; a
// press the rules leave to what lies beneath (off a handle, or on a mark that
// hides the handle) is passed on untouched.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

Item {
    id: lead
    objectName: "selected_page_handles"

    // The selected page's view in this layer, or null.
    property Item view: null
    // The layer's marks (MarkSheet): they may hide a handle.
    property Item marks: null

    readonly property bool live: view !== null && view.in_front && AppBridge.tool === "select"
                                 && !AppBridge.drawing_active
    // The area holding the running press, and the view it went to.
    property int held_area: -1
    property Item held_view: null

    // The frame on the layer, wherever the view itself is placed.
    x: view ? view.frame.x : 0
    y: view ? view.frame.y : 0
    width: view ? view.width : 0
    height: view ? view.height : 0

    function covered(px, py) {
        return marks ? marks.covers_at(lead, px, py) : false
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
    // A press left running when the areas go still ends its drag, once.
    Component.onDestruction: finish()

    component LeadArea: MouseArea {
        required property int area
        readonly property rect zone: WorkspaceRules.router_area_rect(area, lead.width, lead.height)
        objectName: "lead_" + (lead.view ? lead.view.router_names[area] : area)
        x: zone.x
        y: zone.y
        width: zone.width
        height: zone.height
        enabled: lead.held_area === area
                 || (lead.live && WorkspaceRules.router_area_shows_handle(area, AppBridge.page_edit_mode))
        // A hidden area shows no cursor either: beneath it the page under the pointer shows its own.
        visible: enabled
        acceptedButtons: Qt.AllButtons
        hoverEnabled: false
        cursorShape: lead.view ? lead.view.router_cursors[area] : Qt.ArrowCursor
        onPressed: mouse => {
            const px = zone.x + mouse.x, py = zone.y + mouse.y
            const taken = lead.view ? WorkspaceRules.selected_handle_press(lead.width, lead.height,
                                                                            AppBridge.page_edit_mode, px, py,
                                                                            lead.covered(px, py)) : -1
            if (taken !== area) {
                mouse.accepted = false
                return
            }
            lead.held_area = area
            lead.held_view = lead.view
            lead.view.router_press(area, mouse.x, mouse.y)
        }
        onPositionChanged: mouse => {
            if (pressed && lead.held_area === area && lead.held_view)
                lead.held_view.router_drag(area, mouse.x, mouse.y)
        }
        onReleased: lead.finish()
        onCanceled: lead.finish()
    }
    // Corners, then edges: the stacking order of the page's own router.
    LeadArea { area: 1 }
    LeadArea { area: 2 }
    LeadArea { area: 3 }
    LeadArea { area: 4 }
    LeadArea { area: 5 }
    LeadArea { area: 6 }
    LeadArea { area: 7 }
    LeadArea { area: 8 }
}
