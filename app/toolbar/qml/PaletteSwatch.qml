import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// One colour disc: the rail's quick colours and the style panel's palette.
// The disc of the current stroke colour wears a ring 3 px outside it.
Item {
    id: swatch

    property color swatch_color: "#000000"
    readonly property bool is_current: UiTools.same_color(swatch_color, AppBridge.stroke_color)
    readonly property alias button: button
    readonly property Item ring: ring_host.item as Item

    width: 24
    height: 24

    function choose_by_pointer() {
        AppBridge.open_settings_popup = 0
        AppBridge.file_menu_open = false
        AppBridge.theme_picker_open = false
        AppBridge.help_menu_open = false
        AppBridge.stroke_color = swatch.swatch_color
        AppBridge.style_panel_open = true
    }

    function choose_by_key() {
        AppBridge.stroke_color = swatch.swatch_color
        AppBridge.style_panel_open = true
    }

    Rectangle {
        id: disc
        width: 24
        height: 24
        radius: 12
        border.width: 1.5
        color: swatch.swatch_color
        border.color: swatch.is_current ? UiTools.pick(Theme.mode, "#1f5faf", "#6fa0e6", "#f38518")
                                        : UiTools.pick(Theme.mode, UiTools.alpha("#000000", 0.2),
                                                      UiTools.alpha("#ffffff", 0.45), "#ffffff")
    }

    Loader {
        id: ring_host
        x: -3
        y: -3
        active: swatch.is_current
        sourceComponent: Rectangle {
            objectName: "quick_color_ring"
            width: swatch.width + 6
            height: swatch.height + 6
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.c_ring
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: swatch.choose_by_pointer()
    }

    ButtonBase {
        id: button
        width: 24
        height: 24
        radius: 12
        accessible_label: qsTr("Chọn màu")
        onClicked: swatch.choose_by_key()
    }
}
