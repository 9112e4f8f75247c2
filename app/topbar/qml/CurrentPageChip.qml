import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// Names the first PDF page placed on the current slide.
CapsLabel {
    property string row_label: ""
    property int page_index: 0

    text: TopBar.chip_text(row_label, page_index)
    size: 13
    emphasised: true
    color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
    Accessible.role: Accessible.StaticText
    Accessible.name: shown_text
}
