import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// A 24 px on/off pill of the option rows (Fill, Bold): tinted with an accent
// caption while on (a 2 px accent border in high contrast), plain while off.
Rectangle {
    id: chip

    property bool on: false
    property string caption: ""
    property int caption_weight: Font.Normal
    property string label: ""
    readonly property alias base: base
    signal toggled()

    height: 24
    radius: 14
    color: on ? Theme.c_tint : Theme.hover
    border.width: on && Theme.mode === 2 ? 2 : 0
    border.color: Theme.c_txt

    Text {
        objectName: "toggle_caption"
        anchors.fill: parent
        text: chip.caption
        font.pixelSize: 13
        font.weight: chip.caption_weight
        color: chip.on ? Theme.c_txt : Theme.fg
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.toggled()
    }

    ButtonBase {
        id: base
        width: chip.width
        height: chip.height
        radius: 14
        accessible_label: chip.label
        onClicked: chip.toggled()
    }
}
