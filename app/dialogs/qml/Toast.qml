// The status toast (layer 14): the current status text in a dark pill near
// the bottom of the window. It has no timer and no input (clicks reach what
// lies beneath); the program clears the text, and a new text replaces the
// shown one in place.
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
}
