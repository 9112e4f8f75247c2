import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// Opens the file menu.
PillMenuButton {
    open: AppBridge.file_menu_open
    icon_name: "folder-open"
    icon_size: 16
    padding_start: 18
    padding_end: 14
    minimum_width: TopBar.file_button_minimum()
    keyboard_target: 1
    text: qsTr("Tệp")
    onToggle: AppBridge.file_menu_open = !AppBridge.file_menu_open
}
