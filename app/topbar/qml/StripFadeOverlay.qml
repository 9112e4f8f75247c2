import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// Fades the page cards into the background before the current-slide card.
Rectangle {
    readonly property color fade_color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")

    width: 40
    height: 90
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: UiTools.alpha(fade_color, 0) }
        GradientStop { position: 1; color: fade_color }
    }
}
