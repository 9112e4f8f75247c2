import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// The 68 x 40 pill with one button per UI language.
Rectangle {
    id: pill

    width: TopBar.language_switch_width()
    height: 40
    radius: 999
    border.width: 1
    color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
    border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")

    // Padding 3 at both ends, no spacing: two cells of 31 px. Two buttons of
    // their own rather than a repeater's: nothing to make at run time for a
    // list that never changes.
    LanguagePillButton {
        row_index: 0
        row_text: "VI"
        x: 3
        y: 0
        width: (pill.width - 6) / 2
        height: pill.height
    }
    LanguagePillButton {
        row_index: 1
        row_text: "EN"
        x: 3 + (pill.width - 6) / 2
        y: 0
        width: (pill.width - 6) / 2
        height: pill.height
    }
}
