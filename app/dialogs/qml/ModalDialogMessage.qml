// The question's message on the confirmation card; wraps inside the card.
import QtQuick
import Quillmere.Bridge

Text {
    objectName: "modal_dialog_message"
    font.family: Theme.font_body
    font.pixelSize: 14
    font.weight: Font.Normal
    color: Theme.fg_soft
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
