// One button of the confirmation dialog's row (Cancel, discard or primary):
// face, touch area, keyboard part and label. A click, Return or Space and the
// accessibility action send `answer`; Escape on it sends "cancel" while the
// dialog belongs to the blocking layer. It never closes the dialog itself.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Item {
    id: button

    property string label: ""
    property string answer: ""
    property bool primary: false
    property bool in_open_layer: true
    readonly property bool hovered: touch.containsMouse
    readonly property bool has_focus: base.has_focus
    readonly property real natural_width: label_text.implicitWidth
    readonly property color label_color: label_text.color
    readonly property alias base: base

    function answer_now() {
        AppBridge.dialog_action(button.answer)
    }

    height: 38

    Rectangle {
        id: face
        objectName: "face"
        x: 0
        y: 0
        width: button.width
        height: 38
        radius: 14
        color: button.primary ? UiTools.pick(Theme.mode, "#1f5faf", "#1f5faf", "#000000")
                              : button.hovered ? Theme.hover : "transparent"
        border.width: button.primary ? (Theme.mode === 2 ? 2 : 0) : 1
        border.color: button.primary ? UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff") : Theme.line
    }

    MouseArea {
        id: touch
        objectName: "touch"
        x: 0
        y: 0
        width: button.width
        height: 38
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.answer_now()
    }

    ButtonBase {
        id: base
        objectName: "base"
        width: button.width
        height: 38
        radius: 14
        accessible_label: button.label
        escape_enabled: button.in_open_layer
        onClicked: button.answer_now()
        onEscape_pressed: AppBridge.dialog_action("cancel")
    }

    Text {
        id: label_text
        objectName: "label"
        x: 0
        y: 0
        width: button.width
        height: 38
        text: button.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.font_body
        font.pixelSize: 14
        font.weight: button.primary ? Font.Bold : Font.Normal
        color: button.primary ? UiTools.pick(Theme.mode, "#ffffff", "#ffffff", "#1aebff") : Theme.fg
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
