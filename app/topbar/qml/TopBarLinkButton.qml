import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// "Feedback", "Join Discord" and "Help" pills of the top bar.
Item {
    id: link

    property bool is_help: false
    property bool is_community: false
    readonly property real button_width: TopBar.link_button_width(is_help, is_community)
    readonly property bool hovered: area.containsMouse
    readonly property alias button: button
    readonly property alias label: label

    width: button_width
    height: 40
    implicitWidth: button_width
    implicitHeight: 40

    function activate() {
        if (link.is_help) {
            AppBridge.file_menu_open = false
            AppBridge.theme_picker_open = false
            AppBridge.help_menu_open = !AppBridge.help_menu_open
        } else {
            AppBridge.open_support_link(link.is_community ? 1 : 0)
        }
    }

    Rectangle {
        id: pill
        width: link.button_width
        height: 40
        radius: 999
        border.width: 1
        color: link.hovered ? UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000")
                            : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
        border.color: link.is_help && AppBridge.help_menu_open
                      ? UiTools.pick(Theme.mode, "#1f5faf", "#6fa0e6", "#f38518")
                      : UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
    }

    MouseArea {
        id: area
        width: link.button_width
        height: 40
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activate()
    }

    Text {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: (link.button_width - implicitWidth) / 2
        width: implicitWidth
        height: 40
        text: TopBar.link_button_label(link.is_help, link.is_community)
        font.pixelSize: 13
        font.weight: 500
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
    }

    ButtonBase {
        id: button
        width: link.button_width
        height: 40
        radius: 999
        accessible_label: label.text
        onClicked: link.activate()
    }
}
