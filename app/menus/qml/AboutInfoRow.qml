import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// One information row of the About dialog: a caption and its value.
Item {
    id: row

    property string label: ""
    property bool mono: false
    property string value: ""
    property bool muted: false
    readonly property alias label_text: label_text
    readonly property alias value_text: value_text

    width: 432
    height: 40

    Rectangle {
        y: 39
        width: 432
        height: 1
        color: Theme.line
    }

    MonoLabel {
        id: label_text
        width: implicitWidth
        height: 40
        text: row.label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: value_text
        x: 120
        width: 312
        height: 40
        text: row.value
        textFormat: Text.PlainText
        font.family: row.mono ? Theme.font_mono : Theme.font_body
        font.pixelSize: 13
        color: row.muted ? UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff") : Theme.fg
        verticalAlignment: Text.AlignVCenter
        // Only a value too long for one line (the licence list) takes a second.
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        lineHeight: 0.95
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
