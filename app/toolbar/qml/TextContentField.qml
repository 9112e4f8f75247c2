import QtQuick
import Quillmere.Bridge
import Quillmere.Toolbar

// The text of a text or note mark, edited in place: the field is `edit_text`.
// It takes the keys by itself when shown empty for a text target; Enter
// applies to the selected mark, Escape abandons the text and closes the
// panel, Ctrl+S and Ctrl+O still save and open.
Rectangle {
    id: field

    property string target_kind: ""
    property bool target_is_text: false
    readonly property bool focus_wanted: AppBridge.edit_text === "" && target_is_text
    readonly property bool editing: input.activeFocus
    readonly property alias input: input
    readonly property Item placeholder: placeholder_host.item as Item
    readonly property real min_width: 0

    // Gives the keys back to the main window, when there still is one.
    function hand_back(w) {
        if (w && w.focus_main_scope)
            w.focus_main_scope()
    }

    function on_key(event) {
        const w = Window.window
        switch (ToolRules.text_field_key(event.key, event.modifiers, AppBridge.presenting)) {
        case 1:
            event.accepted = true
            AppBridge.edit_text = ""
            if (AppBridge.selected_mark >= 0
                    && (AppBridge.selected_mark_kind === "text" || AppBridge.selected_mark_kind === "note"))
                AppBridge.select_mark(-1)
            // The window closes the panel: this field goes with it.
            if (w && w.close_style_panel)
                w.close_style_panel(true)
            else
                AppBridge.style_panel_open = false
            break
        case 2:
            event.accepted = true
            AppBridge.file_menu_open = false
            AppBridge.run_action("save")
            break
        case 3:
            event.accepted = true
            AppBridge.file_menu_open = false
            AppBridge.run_action("open")
            break
        default:
            event.accepted = false
        }
    }

    // Grows with the wrapped text instead of letting it run over the row below.
    height: ToolRules.text_field_height(input.contentHeight)
    implicitHeight: height
    radius: 14
    color: Theme.hover
    border.width: Theme.mode === 2 && input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? Theme.c_ring : Theme.line

    Loader {
        id: placeholder_host
        x: 10
        y: 8
        width: field.width - 20
        active: AppBridge.edit_text === ""
        sourceComponent: Text {
            objectName: "text_placeholder"
            width: field.width - 20
            text: qsTr(ToolRules.text_placeholder(field.target_kind))
            font.pixelSize: 13
            color: Theme.muted
        }
    }

    FocusScope {
        id: key_scope
        x: 10
        y: 8
        width: field.width - 20
        height: field.height - 16
        activeFocusOnTab: false
        Keys.onPressed: (event) => field.on_key(event)

        TextInput {
            id: input
            objectName: "text_content_input"
            x: 0
            y: 0
            width: key_scope.width
            height: key_scope.height
            focus: true
            text: AppBridge.edit_text
            font.pixelSize: 13
            color: Theme.fg
            wrapMode: TextInput.WordWrap
            verticalAlignment: TextInput.AlignTop
            onTextEdited: AppBridge.edit_text = text
            // The accessible set-value writes `text` directly: pass it on and
            // bind again.
            onTextChanged: {
                if (text !== AppBridge.edit_text) {
                    AppBridge.edit_text = text
                    input.text = Qt.binding(() => AppBridge.edit_text)
                }
            }
            onAccepted: {
                const w = Window.window
                if (AppBridge.selected_mark >= 0)
                    AppBridge.apply_text_style(AppBridge.selected_mark)
                field.hand_back(w)
            }
            Accessible.role: Accessible.EditableText
        }
    }

    // Takes the keys once, 60 ms after being shown empty for a text target;
    // its first tick replaces the running binding for good.
    Timer {
        id: focus_timer
        interval: 60
        repeat: true
        running: field.focus_wanted
        onTriggered: {
            running = false
            input.forceActiveFocus()
        }
    }

    Connections {
        target: AppBridge
        function onSelected_markChanged() {
            if (AppBridge.selected_mark >= 0 && field.focus_wanted)
                input.forceActiveFocus()
        }
    }

    Component.onCompleted: {
        if (focus_wanted)
            input.forceActiveFocus()
    }
}
