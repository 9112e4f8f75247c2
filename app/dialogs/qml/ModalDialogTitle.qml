// The question's title on the confirmation card.
import QtQuick
import Quillmere.Bridge

Text {
    objectName: "modal_dialog_title"
    font.family: Theme.font_disp
    font.pixelSize: 18
    font.weight: Font.Bold
    color: Theme.fg
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
