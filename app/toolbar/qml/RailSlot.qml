// One cell of the tool rail that another component fills: an instance of the
// component named by component_name exists exactly while `shown` holds; a
// missing component leaves the cell empty and out of the column's layout.
// The instance gets the rail as `tool_bar` when it declares that property,
// and brings its own size.
import QtQuick
import Quillmere.Controls

Loader {
    id: slot
    property string component_name
    property bool shown: false
    property Item tool_bar: null
    readonly property url component: UiTools.component_url(component_name)
    readonly property bool available: UiTools.has_component(component_name)

    active: shown && available
    // An absent cell takes no room and no spacing in the column; a Loader
    // would otherwise keep the size of the instance it had.
    visible: active
    source: component
    onLoaded: {
        if (item && item.tool_bar !== undefined)
            item.tool_bar = Qt.binding(() => slot.tool_bar)
    }
}
