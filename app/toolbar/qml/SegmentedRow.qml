import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// A row of chips of which the one equal to the bound value is current: the
// line style row (`member` "line") and the arrow heads row ("arrows"). A chip
// writes its value, 0, 1 or 2, and nothing else.
Item {
    id: row

    property string member: "line"
    readonly property bool is_line: member === "line"
    readonly property real chip_width: is_line ? 44 : 30
    readonly property real chip_height: is_line ? 26 : 24
    readonly property real min_width: 54 + 3 * chip_width + 3 * 6
    readonly property int value: is_line ? AppBridge.dash_style : AppBridge.arrow_heads
    readonly property var choices: is_line ? [qsTr("Liền"), qsTr("Gạch"), qsTr("Chấm")] : ["0", "1", "2"]
    readonly property alias chips: chips

    implicitHeight: chip_height
    height: chip_height

    Text {
        objectName: "segmented_title"
        x: 0
        y: 0
        width: 54
        height: row.height
        text: row.is_line ? qsTr("Kiểu nét") : qsTr("Mũi tên")
        font.pixelSize: 13
        color: Theme.fg_soft
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Repeater {
        id: chips
        model: row.choices
        delegate: Rectangle {
            id: chip
            required property int index
            required property string modelData
            readonly property bool current: Math.abs(row.value - index) < 0.000001
            readonly property alias base: base
            objectName: "segment_" + index

            function choose() {
                if (row.is_line)
                    AppBridge.dash_style = index
                else
                    AppBridge.arrow_heads = index
            }

            x: 60 + index * (row.chip_width + 6)
            y: 0
            width: row.chip_width
            height: row.chip_height
            radius: 14
            color: current ? Theme.c_tint : Theme.hover
            border.width: current && Theme.mode === 2 ? 2 : 0
            border.color: Theme.c_txt

            Text {
                anchors.fill: parent
                text: chip.modelData
                font.pixelSize: 13
                color: chip.current ? Theme.c_txt : Theme.fg
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: chip.choose()
            }
            ButtonBase {
                id: base
                width: chip.width
                height: chip.height
                radius: 14
                accessible_label: chip.modelData
                onClicked: chip.choose()
            }
        }
    }
}
