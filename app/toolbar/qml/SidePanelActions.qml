// The compact form of undo and clear on a short rail: two round icon buttons
// with the shared tooltip. A pointer click closes the rail's pop-ups first
// and tests the availability again; keyboard activation acts directly.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

Item {
    id: actions

    property Item tool_bar: null
    readonly property string undo_tooltip: qsTr("Hoàn tác · Ctrl+Z")
    readonly property string clear_tooltip: qsTr("Xoá hết đánh dấu · trang này")
    readonly property int mark_count: AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0
    readonly property alias undo: undo
    readonly property alias clear: clear

    function undo_clicked() { AppBridge.undo() }
    function clear_clicked() { AppBridge.clear_marks() }

    width: 136
    height: 34
    implicitWidth: 136
    implicitHeight: 34

    component IconButton: Item {
        id: ib
        property bool available: false
        property bool danger: false
        property string icon_name: ""
        property string tooltip: ""
        property var check: function () { return ib.available }
        signal activated()
        readonly property bool hovered: touch.containsMouse
        readonly property alias body: body
        readonly property alias icon: icon
        readonly property alias touch: touch
        readonly property alias button: button
        readonly property color red: UiTools.pick(Theme.mode, "#b42318", "#f97066", "#f38518")

        width: 64
        height: 34

        Rectangle {
            id: body
            anchors.fill: parent
            radius: 17
            color: !ib.available ? UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.045), "#000000")
                                 : ib.hovered ? (ib.danger ? UiTools.alpha(ib.red, 0.08)
                                                           : UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000"))
                                              : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
            border.width: ib.available || Theme.mode === 2 ? 1 : 0
            border.color: ib.available ? UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
                                       : UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#a0a0ac")
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Linear } }
        }
        TintedIcon {
            id: icon
            Accessible.role: Accessible.Graphic
            x: 24
            y: 9
            width: 16
            height: 16
            name: ib.icon_name
            color: !ib.available ? UiTools.pick(Theme.mode, "#6b7483", "#8e98aa", "#a0a0ac")
                                 : ib.danger && ib.hovered ? ib.red
                                                           : UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
        }
        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: ib.available ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            onContainsMouseChanged: {
                if (containsMouse) {
                    AppBridge.tooltip_text = ib.tooltip
                    AppBridge.tooltip_x = -1
                    AppBridge.tooltip_y = ToolRules.compact_tooltip_y(ib.mapToItem(null, 0, 0).y)
                } else if (ToolRules.tooltip_withdraws(AppBridge.tooltip_text, ib.tooltip)) {
                    AppBridge.tooltip_text = ""
                }
            }
            onClicked: {
                if (actions.tool_bar)
                    actions.tool_bar.close_popups()
                if (ib.check())
                    ib.activated()
            }
        }
        ButtonBase {
            id: button
            width: 64
            height: 34
            radius: 999
            accessible_label: ib.tooltip
            enabled: ib.available
            onClicked: ib.activated()
        }
    }

    Row {
        spacing: 8
        anchors.horizontalCenter: parent.horizontalCenter
        IconButton {
            id: undo
            objectName: "compact_undo"
            available: AppBridge.can_undo
            check: function () { return ToolRules.action_available("undo", AppBridge.can_undo, 0) }
            icon_name: "undo-2"
            tooltip: actions.undo_tooltip
            onActivated: actions.undo_clicked()
        }
        IconButton {
            id: clear
            objectName: "compact_clear"
            danger: true
            available: ToolRules.action_available("clear", false, actions.mark_count)
            check: function () {
                return ToolRules.action_available("clear", false, AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0)
            }
            icon_name: "trash-2"
            tooltip: actions.clear_tooltip
            onActivated: actions.clear_clicked()
        }
    }
}
