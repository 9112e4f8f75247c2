// The custom output-size dialog (layer 2): width and height fields and Apply
// on a centred card over a dimmed window. Apply judges each field alone,
// stores the size, closes and has the marks re-projected; the backdrop and
// Escape close without a change.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Preview
import Quillmere.Renderer

Rectangle {
    id: dialog
    objectName: "custom_resolution_dialog"

    // Turned true by the main window right after it made the dialog.
    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    readonly property real field_width: (292 - 10 - times_sign.implicitWidth) / 2
    readonly property alias backdrop_area: backdrop_area
    readonly property alias card: card
    readonly property alias key_scope: key_scope
    readonly property alias width_input: width_input
    readonly property alias height_input: height_input
    readonly property alias apply_button: apply_base
    readonly property alias apply_area: apply_area
    readonly property alias focus_timer: focus_timer

    x: 0
    y: 0
    width: window_width
    height: window_height
    color: Theme.scrim

    function apply() {
        PreviewRules.apply_output_size(width_input.text, height_input.text)
    }

    function focus_width_field() {
        width_input.forceActiveFocus()
        width_input.selectAll()
    }

    onAppearedChanged: {
        if (appeared)
            focus_width_field()
    }

    // Takes the width field again once the click or key that opened the
    // dialog has been handled.
    Timer {
        id: focus_timer
        interval: 60
        running: dialog.appeared
        repeat: false
        onTriggered: dialog.focus_width_field()
    }

    MouseArea {
        id: backdrop_area
        width: dialog.width
        height: dialog.height
        onClicked: PreviewRules.close_output_size()
        // A wheel over the scrim or the card ends here: it scrolled what lies beneath.
        onWheel: wheel => wheel.accepted = true
    }

    BoxShadow {
        x: card.x
        y: card.y
        width: 340
        height: 176
        radius: Theme.r
        offset_x: 0
        offset_y: 8
        blur: 22
        spread: 0
        color: Theme.c_glow
    }

    Rectangle {
        id: card
        objectName: "custom_resolution_card"
        x: (dialog.width - 340) / 2
        y: (dialog.height - 176) / 2
        width: 340
        height: 176
        radius: Theme.r
        color: Theme.bg
        border.width: 1
        border.color: Theme.line

        MouseArea {
            width: 340
            height: 176
            // The card itself takes the keys: a focused field lets go first,
            // or the scope would hand them straight back to it.
            onPressed: {
                width_input.focus = false
                height_input.focus = false
                key_scope.forceActiveFocus()
            }
        }

        FocusScope {
            id: key_scope
            objectName: "custom_resolution_keys"
            width: 340
            height: 176
            activeFocusOnTab: false

            Keys.onPressed: (event) => {
                event.accepted = event.key === Qt.Key_Escape
                if (event.accepted)
                    PreviewRules.close_output_size()
            }

            Text {
                id: title
                objectName: "custom_resolution_title"
                x: 24
                y: 24
                width: 292
                height: 176 - 146
                text: qsTr("Độ phân giải tuỳ chọn")
                font.family: Theme.font_disp
                font.pixelSize: 18
                font.weight: 700
                color: Theme.fg
                verticalAlignment: Text.AlignTop
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item {
                id: fields_row
                x: 24
                y: title.y + title.height + 12
                width: 292
                height: 36

                Rectangle {
                    id: width_frame
                    width: dialog.field_width
                    height: 36
                    radius: Theme.r_sm
                    color: UiTools.pick(Theme.mode, "#ffffff", "#141821", "#000000")
                    border.width: Theme.mode === 2 ? 2 : 1
                    border.color: width_input.activeFocus ? Theme.c_ring : Theme.line
                    Behavior on border.color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

                    TextInput {
                        id: width_input
                        objectName: "custom_width_input"
                        x: 12
                        width: width_frame.width - 24
                        height: 36
                        text: AppBridge.output_width.toString()
                        font.family: Theme.font_mono
                        font.pixelSize: 14
                        color: Theme.fg
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        selectByMouse: true
                        activeFocusOnTab: true
                        onAccepted: dialog.apply()
                        onActiveFocusChanged: if (activeFocus) selectAll()
                        Accessible.role: Accessible.EditableText
                        Accessible.name: text
                    }
                }

                Text {
                    id: times_sign
                    x: dialog.field_width + 5
                    height: 36
                    text: "×"
                    font.family: Theme.font_mono
                    font.pixelSize: 14
                    color: Theme.muted
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Rectangle {
                    id: height_frame
                    x: dialog.field_width + 5 + times_sign.implicitWidth + 5
                    width: dialog.field_width
                    height: 36
                    radius: Theme.r_sm
                    color: UiTools.pick(Theme.mode, "#ffffff", "#141821", "#000000")
                    border.width: Theme.mode === 2 ? 2 : 1
                    border.color: height_input.activeFocus ? Theme.c_ring : Theme.line
                    Behavior on border.color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

                    TextInput {
                        id: height_input
                        objectName: "custom_height_input"
                        x: 12
                        width: height_frame.width - 24
                        height: 36
                        text: AppBridge.output_height.toString()
                        font.family: Theme.font_mono
                        font.pixelSize: 14
                        color: Theme.fg
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        selectByMouse: true
                        activeFocusOnTab: true
                        onAccepted: dialog.apply()
                        onActiveFocusChanged: if (activeFocus) selectAll()
                        Accessible.role: Accessible.EditableText
                        Accessible.name: text
                    }
                }
            }

            Rectangle {
                id: apply_face
                x: 24
                y: fields_row.y + 36 + 12
                width: 292
                height: 38
                radius: Theme.r_sm
                color: Theme.c_btn
                border.width: Theme.mode === 2 ? 2 : 0
                border.color: Theme.c_txt

                ButtonBase {
                    id: apply_base
                    objectName: "custom_apply_button"
                    width: 292
                    height: 38
                    radius: 14
                    escape_enabled: true
                    accessible_label: apply_label.text
                    onClicked: dialog.apply()
                    onEscape_pressed: PreviewRules.close_output_size()
                }
                MouseArea {
                    id: apply_area
                    width: 292
                    height: 38
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.apply()
                }
                Text {
                    id: apply_label
                    width: 292
                    height: 38
                    text: qsTr("Áp dụng")
                    font.family: Theme.font_body
                    font.pixelSize: 14
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.mode === 2 ? Theme.c_txt : "#ffffff"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
