// The rail's shortcut help (compact box), 11 px above the rail's bottom.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Item {
    id: box

    property Item tool_bar: null
    readonly property var hints: [
        { key: "F5", label: qsTr("Trình chiếu") },
        { key: "PgDn", label: qsTr("Trang sau") }
    ]
    readonly property alias title: title
    readonly property alias rows: rows

    x: 8
    y: (tool_bar ? tool_bar.height : 0) - 77
    width: 136
    height: 66

    Rectangle {
        width: 136
        height: 1
        color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
    }
    MonoLabel {
        id: title
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 4
        y: 2
        width: Math.ceil(implicitWidth)
        height: 20
        maximumLineCount: 1
        text: qsTr("PHÍM TẮT")
    }
    Repeater {
        id: rows
        model: box.hints
        delegate: KeyHintRow2 {
            y: 24 + 22 * index
            key: modelData.key
            label: modelData.label
        }
    }
}
