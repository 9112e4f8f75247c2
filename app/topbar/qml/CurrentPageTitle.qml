import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// Title of the first PDF page on the slide, or the note that there is none.
Text {
    property bool row_exists: false
    property string row_title: ""

    text: row_exists ? row_title : qsTr("Slide này chưa có trang PDF")
    textFormat: Text.PlainText
    font.pixelSize: 13
    font.weight: 500
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    maximumLineCount: 1
    color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
