import QtQuick
import Quillmere.Bridge
import Quillmere.SlideStrip

// Where a dragged card would land: a 3 px bar at the left edge of the card
// (or of the Add slide tile) in the drop slot.
Rectangle {
    property int slot: AppBridge.slide_drop_slot
    property int strip_mode: 0

    x: SlideStripRules.marker_x(slot, strip_mode)
    y: 0
    width: 3
    height: 40
    color: SlideStripRules.pick(Theme.mode, "#1f5faf", "#5b8fd6", "#1aebff")
}
