import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// Shows the theme mode and opens the theme picker.
PillMenuButton {
    open: AppBridge.theme_picker_open
    icon_name: TopBar.theme_icon_name(Theme.mode)
    icon_size: 18
    padding_start: 16
    padding_end: 14
    minimum_width: TopBar.theme_button_minimum()
    keyboard_target: 2
    text: Theme.mode === 1 ? qsTr("Giao diện: Tối")
        : Theme.mode === 2 ? qsTr("Giao diện: Tương phản")
        : qsTr("Giao diện: Sáng")
    accessible_text: qsTr("Giao diện")
    onToggle: AppBridge.theme_picker_open = !AppBridge.theme_picker_open
}
