// The wide clear-all button of a tall rail: removes every mark of the slide.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar

SidePanelButton {
    id: clear
    objectName: "clear_marks_button_cell"
    readonly property int mark_count: AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0
    readonly property color red: UiTools.pick(Theme.mode, "#b42318", "#f97066", "#f38518")
    available: ToolRules.action_available("clear", false, mark_count)
    check: function () {
        return ToolRules.action_available("clear", false, AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0)
    }
    label: qsTr("Xoá hết")
    icon_name: "trash-2"
    accent: red
    accent_border: red
    accent_fill: UiTools.alpha(red, 0.08)
    accent_halo: UiTools.alpha(red, 0.35)
    onActivated: AppBridge.clear_marks()
    readonly property Item clear_halo: halo
}
