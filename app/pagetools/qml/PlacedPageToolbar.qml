import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools
import Quillmere.Renderer

// The vertical panel of the selected placed page's seven actions, docked
// 12 px right of the canvas. It is as wide as its widest row needs (at least
// 124) and its rows fill it.
Item {
    id: toolbar
    objectName: "placed_page_toolbar"

    readonly property var root_window: Window.window
    property var scene: root_window && root_window.page_tool_scene !== undefined ? root_window.page_tool_scene : ({})
    property bool appeared: false

    readonly property bool is_scale_mode: AppBridge.page_edit_mode === "scale"
    readonly property bool is_crop_mode: AppBridge.page_edit_mode === "crop"
    readonly property int page_rows: AppBridge.page_rows_a ? AppBridge.page_rows_a.count : 0
    readonly property bool hc: Theme.mode === 2
    readonly property real panel_width: PageTools.toolbar_width(AppBridge.ui_language)
    readonly property var rows: [r_scale, r_crop, r_reset, r_duplicate, r_forward, r_backward, r_remove]

    x: PageTools.toolbar_x(scene, appeared)
    y: PageTools.toolbar_y(scene)
    width: panel_width
    height: 298
    opacity: appeared ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    // True while x glides to its place.
    readonly property bool sliding: x_glide.running
    Behavior on x {
        NumberAnimation { id: x_glide; duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    component ToolRow: Item {
        id: row
        property string key
        property bool mode_button: false
        property bool active: false
        readonly property bool available: PageTools.applies(key, FrameDragState.is_cropped, toolbar.page_rows)
        readonly property bool hovered: touch.containsMouse
        readonly property bool danger: key === "remove"
        readonly property string label: qsTr(PageTools.label(key))
        readonly property color fg: mode_button ? (active ? Theme.c_txt : Theme.fg)
                                    : danger ? UiTools.pick(Theme.mode, "#b42318", "#f97066", "#f38518")
                                    : available ? Theme.fg : UiTools.pick(Theme.mode, "#6b7483", "#8e98aa", "#a0a0ac")
        readonly property alias base: base
        readonly property alias touch: touch
        readonly property alias text_item: text

        x: 6
        width: toolbar.panel_width - 12
        height: 36

        Rectangle {
            id: body
            objectName: "body"
            anchors.fill: parent
            radius: 14
            color: row.mode_button ? (row.active ? Theme.c_tint : row.hovered ? Theme.hover : "transparent")
                   : row.danger ? (row.hovered ? UiTools.alpha(row.fg, 0.1) : "transparent")
                   : (row.hovered && row.available ? Theme.hover : "transparent")
            Behavior on color { ColorAnimation { duration: Theme.dur_fast } }
            border.width: toolbar.hc && (row.hovered || (row.mode_button && row.active)) ? 2 : 0
            border.color: row.mode_button && row.active ? (toolbar.hc ? "#1aebff" : Theme.line) : "#f38518"
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: row.available ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            onClicked: PageTools.run(row.key)
        }
        ButtonBase {
            id: base
            width: row.width
            height: 36
            radius: 14
            accessible_label: row.label
            onClicked: PageTools.run(row.key)
        }
        TintedIcon {
            x: 12
            y: 10
            width: 16
            height: 16
            name: PageTools.icon(row.key)
            color: row.fg
            opacity: row.available ? 1 : 0.75
            Accessible.role: Accessible.Graphic
        }
        Text {
            id: text
            x: 36
            width: row.width - 48
            height: 36
            text: row.label
            font.pixelSize: 13
            font.weight: row.mode_button && row.active ? 600 : 500
            font.family: Theme.font_body
            verticalAlignment: Text.AlignVCenter
            color: row.fg
            Accessible.role: Accessible.StaticText
            Accessible.name: text.text
        }
    }

    component Separator: Item {
        x: 6
        width: toolbar.panel_width - 12
        height: 9
        Rectangle { x: 10; y: 4; width: parent.width - 20; height: 1; color: Theme.line }
    }

    BoxShadow {
        width: toolbar.width
        height: 298
        radius: 20
        offset_x: 0
        offset_y: 12
        blur: 32
        color: Theme.shadow_2
        visible: !toolbar.hc
    }
    Rectangle {
        id: panel
        objectName: "panel"
        width: toolbar.width
        height: 298
        radius: 20
        color: Theme.bg
        border.width: toolbar.hc ? 2 : 1
        border.color: toolbar.hc ? "#ffffff" : Theme.line
    }
    ToolRow { id: r_scale; objectName: "scale"; y: 6; key: "scale"; mode_button: true; active: toolbar.is_scale_mode }
    ToolRow { id: r_crop; objectName: "crop"; y: 44; key: "crop"; mode_button: true; active: toolbar.is_crop_mode }
    Separator { y: 82 }
    ToolRow { id: r_reset; objectName: "reset_crop"; y: 93; key: "reset_crop" }
    ToolRow { id: r_duplicate; objectName: "duplicate"; y: 131; key: "duplicate" }
    ToolRow { id: r_forward; objectName: "bring_forward"; y: 169; key: "bring_forward" }
    ToolRow { id: r_backward; objectName: "send_backward"; y: 207; key: "send_backward" }
    Separator { y: 245 }
    ToolRow { id: r_remove; objectName: "remove"; y: 256; key: "remove" }
}
