import QtQuick
import Quillmere.Bridge

// The "#RRGGBB" hint of the empty colour entry.
Text {
    objectName: "hex_placeholder"
    height: 32
    text: "#RRGGBB"
    font.family: Theme.font_mono
    font.pixelSize: 12
    font.letterSpacing: 0.4
    color: Theme.muted
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignLeft
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
