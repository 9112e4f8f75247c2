import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools
import Quillmere.Renderer

// The floating pill of the selected placed page's seven actions, above,
// below or inside its frame. Placement and rules come from PageTools; every
// button runs its action through PageTools.run.
Item {
    id: bar
    objectName: "placed_page_action_bar"

    readonly property var root_window: Window.window
    // The window's geometry and selection (see PageTools); tests set it.
    property var scene: root_window && root_window.page_tool_scene !== undefined ? root_window.page_tool_scene : ({})
    property bool appeared: false

    readonly property bool is_scale_mode: AppBridge.page_edit_mode === "scale"
    readonly property bool is_crop_mode: AppBridge.page_edit_mode === "crop"
    readonly property int page_rows: AppBridge.page_rows_a ? AppBridge.page_rows_a.count : 0
    readonly property bool hc: Theme.mode === 2

    readonly property real bar_width: PageTools.bar_width([b_scale.label_width, b_crop.label_width, b_reset.label_width,
                                                           b_duplicate.label_width, b_forward.label_width,
                                                           b_backward.label_width, b_remove.label_width])
    readonly property var buttons: [b_scale, b_crop, b_reset, b_duplicate, b_forward, b_backward, b_remove]

    x: PageTools.bar_x(scene, bar_width)
    y: PageTools.bar_y(scene)
    width: bar_width
    height: 44
    opacity: appeared ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    component BarButton: Item {
        id: button
        property string key
        property bool mode_button: false
        property bool active: false
        readonly property bool available: PageTools.applies(key, FrameDragState.is_cropped, bar.page_rows)
        readonly property bool hovered: touch.containsMouse
        readonly property bool danger: key === "remove"
        readonly property string label: qsTr(PageTools.label(key))
        readonly property real label_width: text.implicitWidth
        readonly property color fg: mode_button
                                    ? (active ? Theme.c_txt : hovered ? Theme.fg
                                                                      : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff"))
                                    : !available ? UiTools.pick(Theme.mode, "#7a8494", "#8c96a9", "#a0a0ac")
                                    : danger ? UiTools.pick(Theme.mode, "#b42318", "#f97066", "#f38518") : Theme.fg
        readonly property alias base: base
        readonly property alias touch: touch
        readonly property alias text_item: text

        width: label_width + 48
        height: mode_button ? 32 : 36

        BoxShadow {
            width: button.width
            height: button.height
            radius: button.height / 2
            offset_x: 0
            offset_y: 1
            blur: 4
            color: Theme.shadow_2
            visible: button.mode_button && button.active && !bar.hc
        }
        Rectangle {
            id: body
            objectName: "body"
            width: button.width
            height: button.height
            radius: button.height / 2
            color: button.mode_button
                   ? (button.active ? Theme.bg : button.hovered ? Theme.hover : "transparent")
                   : (button.hovered && button.available ? (button.danger ? UiTools.alpha(button.fg, 0.1) : Theme.hover)
                                                         : "transparent")
            Behavior on color { ColorAnimation { duration: Theme.dur_fast } }
            border.width: button.mode_button && button.active ? (bar.hc ? 2 : 1) : (button.hovered && bar.hc ? 2 : 0)
            border.color: button.mode_button && button.active ? (bar.hc ? "#1aebff" : Theme.line) : "#f38518"

            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: button.available ? Qt.PointingHandCursor : Qt.ForbiddenCursor
                onClicked: PageTools.run(button.key)
            }
            ButtonBase {
                id: base
                width: button.width
                height: button.height
                radius: button.height / 2
                accessible_label: button.label
                onClicked: PageTools.run(button.key)
            }
            Item {
                x: (button.width - width) / 2
                width: 24 + button.label_width
                height: button.height
                TintedIcon {
                    x: 0
                    y: (button.height - 16) / 2
                    width: 16
                    height: 16
                    name: PageTools.icon(button.key)
                    color: button.fg
                    Accessible.role: Accessible.Graphic
                }
                Text {
                    id: text
                    x: 24
                    height: button.height
                    text: button.label
                    font.pixelSize: 13
                    font.weight: button.mode_button && button.active ? 600 : 500
                    font.family: Theme.font_body
                    verticalAlignment: Text.AlignVCenter
                    color: button.fg
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text.text
                }
            }
        }
    }

    component Separator: Item {
        width: 9
        height: 36
        Rectangle { x: 4; y: 8; width: 1; height: 20; color: Theme.line }
    }

    BoxShadow {
        width: bar.width
        height: 44
        radius: 22
        offset_x: 0
        offset_y: 12
        blur: 32
        color: Theme.shadow_2
        visible: !bar.hc
    }
    Rectangle {
        id: panel
        objectName: "panel"
        width: bar.width
        height: 44
        radius: 22
        color: Theme.bg
        border.width: bar.hc ? 2 : 1
        border.color: bar.hc ? "#ffffff" : Theme.line

        Row {
            x: 4
            y: 4
            spacing: 2
            Rectangle {
                id: mode_group
                width: 2 + b_scale.width + 2 + b_crop.width + 2
                height: 36
                radius: 18
                color: UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.08), "#000000")
                border.width: bar.hc ? 1 : 0
                border.color: "#6fc3df"
                Row {
                    x: 2
                    y: 2
                    spacing: 2
                    BarButton { id: b_scale; objectName: "scale"; key: "scale"; mode_button: true; active: bar.is_scale_mode }
                    BarButton { id: b_crop; objectName: "crop"; key: "crop"; mode_button: true; active: bar.is_crop_mode }
                }
            }
            Separator {}
            BarButton { id: b_reset; objectName: "reset_crop"; key: "reset_crop" }
            BarButton { id: b_duplicate; objectName: "duplicate"; key: "duplicate" }
            BarButton { id: b_forward; objectName: "bring_forward"; key: "bring_forward" }
            BarButton { id: b_backward; objectName: "send_backward"; key: "send_backward" }
            Separator {}
            BarButton { id: b_remove; objectName: "remove"; key: "remove" }
        }
    }
}
