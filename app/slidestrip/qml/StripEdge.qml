import QtQuick
import Quillmere.Bridge

// A fade over one end of the slide strip: more cards lie beyond it. The
// panel colour runs to the same colour at alpha 0, never toward black or white.
Rectangle {
    // true: the fade at the strip's end (transparent to panel), else at its start.
    property bool at_end: false
    readonly property color panel_color: Theme.panel

    width: 32
    height: 40
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: at_end ? Theme.with_alpha(panel_color, 0) : panel_color }
        GradientStop { position: 1; color: at_end ? panel_color : Theme.with_alpha(panel_color, 0) }
    }
}
