// One shortcut of the rail's help: the key cap and what it does.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Item {
    id: hint_row
    property string key: ""
    property string label: ""
    readonly property alias cap: cap
    readonly property alias label_text: label_text

    width: 136
    height: 20

    ShortcutChip {
        id: cap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 4
        y: 0
        min_width: 48
        text: hint_row.key
    }
    Text {
        id: label_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 60
        width: 76
        height: 20
        text: hint_row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    }
}
