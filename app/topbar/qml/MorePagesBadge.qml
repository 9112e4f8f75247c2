import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// "+N": further PDF pages on the current slide.
Text {
    property int page_count: 0

    text: TopBar.more_pages_text(page_count)
    textFormat: Text.PlainText
    font.family: Theme.font_mono
    font.pixelSize: 12
    font.weight: 600
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    maximumLineCount: 1
    color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
