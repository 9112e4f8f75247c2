import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// One-line secondary label in the monospace face.
Text {
    textFormat: Text.PlainText
    font.family: Theme.font_mono
    font.pixelSize: 12
    font.weight: 600
    font.letterSpacing: 0.8
    verticalAlignment: Text.AlignVCenter
    color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
}
