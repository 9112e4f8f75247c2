import QtQuick
import Quillmere.Bridge
import Quillmere.Toolbar

// Publishes a control's tooltip while `hovered`: the text and a place 40 px
// left of and 22 px above the anchor's window position. It withdraws exactly
// the text it published (a language switch in between does not strand it),
// also when the control goes away while hovered.
QtObject {
    id: source

    property bool hovered: false
    property string text: ""
    property Item anchor: null
    property string published: ""

    function publish() {
        published = text
        AppBridge.tooltip_text = text
        if (anchor) {
            const p = anchor.mapToItem(null, 0, 0)
            AppBridge.tooltip_x = ToolRules.tooltip_x_for(p.x)
            AppBridge.tooltip_y = ToolRules.tooltip_y_for(p.y)
        }
    }

    function withdraw() {
        if (published !== "" && AppBridge.tooltip_text === published)
            AppBridge.tooltip_text = ""
        published = ""
    }

    onHoveredChanged: hovered ? publish() : withdraw()
    Component.onDestruction: withdraw()
}
