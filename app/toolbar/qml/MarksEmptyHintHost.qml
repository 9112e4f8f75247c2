// The marks list while the slide has none: "No marks yet." and, on a tall
// rail, how to make one.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Column {
    id: host

    property Item tool_bar: null
    readonly property alias first_line: first_line
    readonly property Item hint: hint_loader.item as Item

    width: tool_bar ? tool_bar.width - 16 : 136
    spacing: 6

    Text {
        id: first_line
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 4
        width: host.width - 8
        text: qsTr("Chưa có đánh dấu.")
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    }
    Loader {
        id: hint_loader
        active: host.tool_bar ? host.tool_bar.empty_hint_tall : false
        sourceComponent: MarksEmptyHint { tool_bar: host.tool_bar }
    }
}
