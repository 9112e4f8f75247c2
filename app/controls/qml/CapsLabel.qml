import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// One-line label shown in capital letters.
Item {
    id: caps

    property string text: ""
    property real size: 12
    property bool emphasised: false
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment
    readonly property alias shown_text: label.text
    readonly property alias label: label

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        anchors.fill: parent
        text: UiTools.caps_text(caps.text)
        textFormat: Text.PlainText
        font.family: Theme.font_body
        font.pixelSize: caps.size
        font.weight: caps.emphasised ? 600 : 500
        font.letterSpacing: UiTools.caps_letter_spacing(caps.text)
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }
}
