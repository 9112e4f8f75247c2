import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// Keyboard and accessibility half of a clickable control: focus, Return and
// Space activation, Escape, arrow navigation and the focus ring. It draws
// nothing unless focused and never takes pointer input.
FocusScope {
    id: base

    property string accessible_label: ""
    property real radius: 14
    property bool arrow_navigation: false
    property bool escape_enabled: false
    readonly property bool has_focus: keys.activeFocus
    // The focus rule: while a pop-up asks for focus only Escape-aware controls may hold it.
    readonly property bool focus_rule: enabled && (!AppBridge.focus_request || escape_enabled)

    signal clicked()
    signal escape_pressed()

    x: 0
    y: 0

    Item {
        id: keys
        anchors.fill: parent
        focus: true
        enabled: base.focus_rule
        activeFocusOnTab: true

        Accessible.role: Accessible.Button
        Accessible.name: base.accessible_label
        Accessible.focusable: true
        Accessible.onPressAction: base.clicked()

        Keys.onPressed: (event) => {
            switch (UiTools.key_action(event.key, event.text, base.escape_enabled, base.arrow_navigation)) {
            case 1:
                event.accepted = true
                base.clicked()
                break
            case 2:
                event.accepted = true
                base.escape_pressed()
                break
            case 3:
                event.accepted = true
                AppBridge.move_focus(1)
                break
            case 4:
                event.accepted = true
                AppBridge.move_focus(-1)
                break
            default:
                event.accepted = false
            }
        }
    }

    // The focus ring exists only while the control has the keys: most
    // controls never get them, and a window holds dozens of controls. It is
    // made here when the keys arrive rather than by a Loader of its own, as
    // an idle Loader in every control costs more at start than the ring.
    property Item focus_ring: null
    onHas_focusChanged: {
        if (has_focus && !focus_ring) {
            const made = Qt.createComponent("FocusRing.qml")
            const ring = made.status === Component.Ready ? made.createObject(base) : null
            if (!ring) {
                console.warn("focus ring: " + made.errorString())
                return
            }
            ring.width = Qt.binding(() => base.width)
            ring.height = Qt.binding(() => base.height)
            ring.base_radius = Qt.binding(() => base.radius)
            focus_ring = ring
        } else if (!has_focus && focus_ring) {
            // Gone from the picture at once, deleted once the event loop runs.
            const ring = focus_ring
            focus_ring = null
            ring.visible = false
            ring.parent = null
            ring.destroy()
        }
    }
}
