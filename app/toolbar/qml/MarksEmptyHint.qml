// The second line of the empty marks list, on a tall rail.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Text {
    property Item tool_bar: null
    x: 4
    width: (tool_bar ? tool_bar.width : 152) - 24
    text: qsTr("Dùng Bút hoặc\nKhung để khoanh.")
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pixelSize: 13
    color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
