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

    // Read once: a later change of the name or the inputs does nothing.
    Component.onCompleted: {
        const url = UiTools.component_url(component_name)
        // A misspelt name would otherwise only show as a slot that stays empty.
        if (url.toString() === "")
            console.error("NamedSlot: no component named \"" + component_name + "\"")
        setSource(url, inputs)
    }
}
