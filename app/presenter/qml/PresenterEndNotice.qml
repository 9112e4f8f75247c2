// What the next-slide frame shows after the last slide.
import QtQuick
import Quillmere.Bridge

Text {
    objectName: "presenter_end_notice"
    text: qsTr("Hết trang trình chiếu")
    font.family: Theme.font_body
    font.pixelSize: 16
    color: Theme.muted
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
