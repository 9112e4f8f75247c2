// The status toast (layer 14): the current status text in a dark pill near
// the bottom of the window. It has no timer and no input of its own (clicks
// reach what lies beneath); the program clears the text, and a new text
// replaces the shown one in place. While an export runs, a round stop button
// beside the pill asks it to stop.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Dialogs
import Quillmere.Renderer

BoxShadow {
    id: toast
    objectName: "toast"

    readonly property var root_window: Window.window
    readonly property var box: Dialogs.toast_rect(root_window ? root_window.width : 0,
                                                  root_window ? root_window.height : 0)
    readonly property var text_cell: Dialogs.toast_text_cell(message.implicitWidth)
    readonly property alias strip: strip
    readonly property alias message: message
    // The round stop button while an export can be stopped, else null.
    readonly property alias stop_button: stop_loader.item

    x: box.x
    y: box.y
    width: 320
    height: 36
    radius: 18
    offset_x: 0
    offset_y: 6
    blur: 18
    spread: 0
    color: Theme.shade_2

    // Filled under its translucent edge, the edge drawn above.
    FilledBorderRect {
        id: strip
        objectName: "toast_strip"
        x: 0
        y: 0
        width: 320
        height: 36
        radius: 18
        color: Theme.ink
        edge_width: Theme.mode === 2 ? 2 : 1
        edge_color: UiTools.pick(Theme.mode, Theme.ink_line, Theme.ink_line, "#f38518")

        Text {
            id: message
            objectName: "toast_message"
            x: toast.text_cell.x
            y: 0
            width: toast.text_cell.width
            height: 36
            // Status texts carry paths and file names.
            textFormat: Text.PlainText
            text: AppBridge.status_text
            font.family: Theme.font_body
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.paper
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: AppBridge.status_text
        }
    }
    // Beside the pill, not in it: the message keeps its whole cell.
    Loader {
        id: stop_loader
        active: AppBridge.export_stop_offered
        x: 320 + 8
        y: 0
        width: 36
        height: 36
        sourceComponent: FilledBorderRect {
            id: stop_face
            objectName: "toast_stop"
            readonly property bool hovered: stop_area.containsMouse
            readonly property alias keys: stop_keys
            width: 36
            height: 36
            radius: 18
            color: hovered ? Theme.danger : Theme.ink
            edge_width: Theme.mode === 2 ? 2 : 1
            edge_color: UiTools.pick(Theme.mode, Theme.ink_line, Theme.ink_line, "#f38518")

            TintedIcon {
                x: 10
                y: 10
                width: 16
                height: 16
                name: "circle-stop"
                color: Theme.paper
                Accessible.ignored: true
            }

            MouseArea {
                id: stop_area
                width: 36
                height: 36
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: AppBridge.run_action("stop-export")
            }

            ButtonBase {
                id: stop_keys
                width: 36
                height: 36
                radius: 18
                accessible_label: qsTr("Dừng xuất")
                onClicked: AppBridge.run_action("stop-export")
            }
        }
    }
}
