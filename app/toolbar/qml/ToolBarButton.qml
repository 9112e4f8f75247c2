// One tool button of the rail: icon and label, active while the bridge's tool
// is this button's tool. A pointer click closes the open pop-ups first;
// keyboard and accessibility activation only select.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

Rectangle {
    id: button

    property Item tool_bar: null
    property string tool_id
    property string icon_name
    property string label
    readonly property bool active: ToolRules.tool_active(AppBridge.tool, tool_id)
    readonly property bool hovered: touch.containsMouse
    readonly property alias button: base
    readonly property alias icon: icon
    readonly property alias label_text: label_text

    width: 64
    height: tool_bar ? tool_bar.button_height : 52
    radius: 14
    color: active ? Theme.c_select : hovered ? Theme.hover : "transparent"
    Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }
    // In high contrast the active button is ringed instead of filled.
    border.width: active && Theme.mode === 2 ? 2 : 0
    border.color: Theme.c_txt

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (button.tool_bar) {
                button.tool_bar.close_popups()
                button.tool_bar.select_tool(button.tool_id)
            }
        }
    }

    ButtonBase {
        id: base
        width: 64
        height: button.height
        radius: 14
        accessible_label: button.label
        onClicked: {
            if (button.tool_bar)
                button.tool_bar.select_tool(button.tool_id)
        }
    }

    TintedIcon {
        id: icon
        Accessible.role: Accessible.Graphic
        x: 22
        y: button.tool_bar ? button.tool_bar.icon_top : 7
        width: 20
        height: 20
        name: button.icon_name
        color: button.active ? Theme.c_link_2 : Theme.fg
    }

    Text {
        id: label_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: (64 - implicitWidth) / 2
        y: button.tool_bar ? button.tool_bar.label_top : 30
        width: implicitWidth
        height: 16
        text: button.label
        textFormat: Text.PlainText
        font.family: Theme.font_body
        font.pixelSize: 13
        font.weight: button.active ? 600 : 500
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        color: button.active ? Theme.c_link_2 : button.hovered ? Theme.fg : Theme.fg_soft
    }
}
