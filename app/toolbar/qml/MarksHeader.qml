// The rail's marks header: a separator, the "ĐÁNH DẤU" caption and the mark
// count right-aligned, muted while the slide has no marks.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Item {
    id: header

    property int mark_count: 0
    property string count_text: "00"
    readonly property alias caption: caption
    readonly property alias count: count

    width: 136
    height: 28

    Rectangle {
        x: 0
        y: 4
        width: 136
        height: 1
        color: Theme.line
    }

    MonoLabel {
        id: caption
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 4
        y: 10
        width: implicitWidth
        height: 20
        maximumLineCount: 1
        text: qsTr("ĐÁNH DẤU")
    }

    Text {
        id: count
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 136 - 4 - width
        y: 12
        width: implicitWidth
        height: 16
        text: header.count_text
        textFormat: Text.PlainText
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 700
        verticalAlignment: Text.AlignVCenter
        color: header.mark_count > 0 ? Theme.fg : Theme.slate
    }
}
