// The "NÉT · MÀU" caption over the stroke section: a line with the caption
// on a chip of the rail's colour at its left end.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Item {
    id: caption_row
    readonly property alias caption: caption

    width: 136
    height: 17

    Rectangle {
        x: 0
        y: 12
        width: 136
        height: 1
        color: Theme.line
    }

    Rectangle {
        id: chip
        objectName: "caption_chip"
        x: 0
        y: 4
        width: caption.width + 12
        height: 16
        color: Theme.panel

        MonoLabel {
            id: caption
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            x: 4
            y: 0
            width: implicitWidth
            height: 16
            maximumLineCount: 1
            text: qsTr("NÉT · MÀU")
        }
    }
}
