// A button of the presenter window's header (Close, Reset): 82 x 32, an icon
// and a label centred in a row. A click anywhere in the frame is one click.
import QtQuick
import Quillmere.Bridge
import Quillmere.Renderer

Rectangle {
    id: button

    property string icon_name: ""
    property string label: ""
    readonly property alias area: area
    readonly property alias icon: icon
    readonly property alias label_text: label_text
    // Padding 8 | icon 16 | 5 | label, the row centred in what the padding leaves.
    readonly property real row_x: 8 + Math.max(0, (width - 16 - (16 + 5 + label_text.implicitWidth)) / 2)

    signal clicked()

    width: 82
    height: 32
    color: Theme.bg
    border.width: 1
    border.color: Theme.line
    radius: Theme.r_sm

    MouseArea {
        id: area
        width: button.width
        height: button.height
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    Item {
        x: button.row_x
        width: 16
        height: button.height
        TintedIcon {
            id: icon
            y: 8
            width: 16
            height: 16
            name: button.icon_name
            color: Theme.fg
            Accessible.role: Accessible.Graphic
        }
    }

    Text {
        id: label_text
        x: button.row_x + 16 + 5
        height: button.height
        text: button.label
        font.family: Theme.font_body
        font.pixelSize: 13
        font.weight: Font.Normal
        color: Theme.fg
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
