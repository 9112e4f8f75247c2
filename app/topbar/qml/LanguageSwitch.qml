import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// The 68 x 40 pill with one button per UI language.
Rectangle {
    id: pill

    readonly property alias buttons: buttons

    width: 68
    height: 40
    radius: 999
    border.width: 1
    color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
    border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")

    Repeater {
        id: buttons
        model: ["VI", "EN"]
        delegate: LanguagePillButton {
            required property int index
            required property string modelData
            row_index: index
            row_text: modelData
            // Padding 3 at both ends, no spacing: two cells of 31 px.
            x: 3 + index * (pill.width - 6) / 2
            y: 0
            width: (pill.width - 6) / 2
            height: pill.height
        }
    }
}
