// One conditional child of the main window: an instance of the component
// named by component_name exists exactly while `shown` holds. A missing
// component leaves the slot empty. Right after an instance is stored, its
// `appeared` (when it has one) turns true so its entrance animation runs.
import QtQuick
import Quillmere.Controls

Loader {
    id: slot
    property string component_name
    property bool shown: false
    readonly property url component: UiTools.component_url(component_name)
    readonly property bool available: UiTools.has_component(component_name)

    x: 0
    y: 0
    active: shown && available
    source: component
    onLoaded: {
        if (item && item.appeared !== undefined)
            item.appeared = true
    }
}
