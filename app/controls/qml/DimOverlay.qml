// The repaint overlay (layer 16): a window-sized, nearly transparent black
// rectangle. Its coming and going makes the whole window draw anew after the
// window was hidden. It takes no input and shows nothing to accessibility.
import QtQuick
import QtQuick.Window

Rectangle {
    objectName: "dim_overlay"

    readonly property var root_window: Window.window

    x: 0
    y: 0
    width: root_window ? root_window.width : 0
    height: root_window ? root_window.height : 0
    // #000000 at 3 of 255, the same in every theme mode.
    color: "#03000000"
}
