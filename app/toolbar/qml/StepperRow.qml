import QtQuick
import Quillmere.Bridge
import Quillmere.Toolbar

// A stepper option row: title, then minus, read-out and plus at the right edge;
// the font size member adds the Bold toggle. `member` is "width", "cloud" or
// "font"; each step runs through ToolRules (32-bit arithmetic, own limit only).
Item {
    id: row

    property string member: "width"
    readonly property bool is_font: member === "font"
    readonly property real title_width: member === "cloud" ? 64 : is_font ? 46 : 54
    readonly property real readout_width: is_font ? 40 : 44
    readonly property real bold_width: is_font ? 38 : 0
    readonly property real min_width: title_width + 24 + readout_width + 24 + bold_width + (is_font ? 5 : 4) * 6
    readonly property string title: member === "cloud" ? qsTr("Vòm mây") : is_font ? qsTr("Cỡ chữ") : qsTr("Độ dày")
    readonly property string minus_label: member === "cloud" ? qsTr("Giảm vòm mây")
                                          : is_font ? qsTr("Giảm cỡ chữ") : qsTr("Giảm độ dày")
    readonly property string plus_label: member === "cloud" ? qsTr("Tăng vòm mây")
                                         : is_font ? qsTr("Tăng cỡ chữ") : qsTr("Tăng độ dày")
    readonly property real value: member === "cloud" ? AppBridge.cloud_radius
                                  : is_font ? AppBridge.font_size : AppBridge.stroke_width
    readonly property string value_text: ToolRules.readout(member, value)
    readonly property alias minus: minus
    readonly property alias plus: plus
    readonly property Item bold: bold_host.item as Item

    function write(v) {
        if (member === "cloud")
            AppBridge.cloud_radius = v
        else if (is_font)
            AppBridge.font_size = v
        else
            AppBridge.stroke_width = v
    }

    implicitHeight: 24
    height: 24

    Text {
        objectName: "stepper_title"
        x: 0
        y: 0
        width: row.title_width
        height: row.height
        text: row.title
        font.pixelSize: 13
        color: Theme.fg_soft
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    StepperButton {
        id: minus
        objectName: "stepper_minus"
        x: row.width - row.bold_width - (row.is_font ? 6 : 0) - 24 - 6 - row.readout_width - 6 - 24
        y: 0
        icon_name: "minus"
        label: row.minus_label
        onStepped: row.write(ToolRules.step_down(row.member, row.value))
    }

    Text {
        objectName: "stepper_value"
        x: minus.x + 30
        y: 0
        width: row.readout_width
        height: row.height
        text: row.value_text
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.fg
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    StepperButton {
        id: plus
        objectName: "stepper_plus"
        x: minus.x + 30 + row.readout_width + 6
        y: 0
        icon_name: "plus"
        label: row.plus_label
        onStepped: row.write(ToolRules.step_up(row.member, row.value))
    }

    Loader {
        id: bold_host
        x: row.width - 38
        y: 0
        active: row.is_font
        sourceComponent: ToggleChip {
            objectName: "bold_toggle"
            width: 38
            on: AppBridge.bold_text
            caption: qsTr("Đậm")
            caption_weight: Font.DemiBold
            label: qsTr("Đậm")
            onToggled: AppBridge.bold_text = !AppBridge.bold_text
        }
    }
}
