// A child loaded from the component named by component_name, with `inputs`
// as its initial properties, while `active` holds. Unlike an inline
// Component, naming it here does not make the type loader read its markup
// (and the modules that markup imports) before the slot is first active;
// then it is made at once, as any synchronous Loader.
import QtQuick
import Quillmere.Controls

Loader {
    property string component_name
    property var inputs: ({})

    Component.onCompleted: setSource(UiTools.component_url(component_name), inputs)
}
