// The wide undo button of a tall rail.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar

SidePanelButton {
    objectName: "undo_button_cell"
    available: AppBridge.can_undo
    check: function () { return ToolRules.action_available("undo", AppBridge.can_undo, 0) }
    label: qsTr("Hoàn tác")
    icon_name: "undo-2"
    accent: UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
    accent_border: UiTools.pick(Theme.mode, "#1f5faf", "#1f5faf", "#f38518")
    accent_halo: UiTools.alpha("#1f5faf", 0.35)
    onActivated: AppBridge.undo()
    readonly property Item undo_halo: halo
}
