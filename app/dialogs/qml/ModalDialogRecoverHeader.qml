// The draft bar's header, left of its buttons, when the window is too low for
// the card.
import QtQuick
import Quillmere.Bridge

Text {
    objectName: "modal_dialog_recover_header"
    height: 38
    font.family: Theme.font_disp
    font.pixelSize: 15
    font.weight: Font.Bold
    color: Theme.fg
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
