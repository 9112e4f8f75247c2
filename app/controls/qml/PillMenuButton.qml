import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// A top-bar pill with an icon, a label and a chevron that opens a pop-up:
// the base of the theme button and the File button.
Item {
    id: pill_button

    property bool open: false
    property string icon_name: ""
    property real icon_size: 16
    property real padding_start: 16
    property real padding_end: 14
    property real minimum_width: 92
    property string text: ""
    property string accessible_text: text
    // Focus target id written to menu-focus-target on keyboard activation.
    property int keyboard_target: 0
    readonly property bool hovered: area.containsMouse
    readonly property real content_width: padding_start + icon_size + 8 + label.implicitWidth + 8 + 16 + padding_end
    readonly property real preferred_width: Math.max(minimum_width, content_width)
    readonly property real content_x: Math.max(0, (width - content_width) / 2)
    readonly property alias button: button
    readonly property alias label: label
    readonly property alias frame: frame

    signal toggle()

    height: 40
    width: preferred_width
    implicitWidth: preferred_width
    implicitHeight: 40

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 999
        border.width: 1
        color: pill_button.open ? UiTools.pick(Theme.mode, "#e2eaf5", "#182b45", "transparent")
             : pill_button.hovered ? UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000")
             : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
        border.color: pill_button.open ? UiTools.pick(Theme.mode, "#1f5faf", "#6fa0e6", "#f38518")
                                       : UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
        Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            AppBridge.menu_focus_target = 0
            pill_button.toggle()
        }
    }

    Item {
        id: icon_cell
        x: pill_button.content_x + pill_button.padding_start
        width: pill_button.icon_size
        height: 40
        TintedIcon {
            Accessible.role: Accessible.Graphic
            y: (40 - pill_button.icon_size) / 2
            width: pill_button.icon_size
            height: pill_button.icon_size
            name: pill_button.icon_name
            color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
        }
    }

    Text {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: icon_cell.x + pill_button.icon_size + 8
        width: Math.max(0, pill_button.width - x - 8 - 16 - pill_button.padding_end - pill_button.content_x)
        height: 40
        text: pill_button.text
        font.pixelSize: 13
        font.weight: 500
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
    }

    Item {
        id: chevron_cell
        x: label.x + label.width + 8
        width: 16
        height: 40
        TintedIcon {
            Accessible.role: Accessible.Graphic
            y: 12
            width: 16
            height: 16
            name: "chevron-down"
            color: UiTools.pick(Theme.mode, "#667085", "#a3adbf", "#d6d6dd")
        }
    }

    ButtonBase {
        id: button
        width: pill_button.width
        height: 40
        radius: 999
        accessible_label: pill_button.accessible_text
        onClicked: {
            AppBridge.menu_focus_target = pill_button.keyboard_target
            pill_button.toggle()
        }
    }
}
