// A wide labelled command button of the side panel (undo, clear): 136 px,
// 34 or 38 high by the rail's density, with a halo while hovered and
// available. A pointer click closes the rail's pop-ups first and tests the
// availability again; keyboard and accessible activation act directly.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

Item {
    id: cell

    property Item tool_bar: null
    property bool available: false
    property string label: ""
    property string icon_name: ""
    // The hover accent per theme (blue for undo, red for clear).
    property color accent: "#1f5faf"
    property color accent_border: "#1f5faf"
    property color accent_fill: UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000")
    property color accent_halo: UiTools.alpha("#1f5faf", 0.35)
    // Re-tests availability at click time.
    property var check: function () { return cell.available }

    signal activated()

    readonly property bool dense: tool_bar ? tool_bar.dense : false
    readonly property real button_height: ToolRules.wide_button_height(dense)
    readonly property bool hovered: touch.containsMouse
    readonly property bool active: available && hovered
    readonly property alias body: body
    readonly property alias icon: icon
    readonly property alias label_text: label_text
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias shadow: shadow
    readonly property Item halo: halo_loader.item as Item

    width: 136
    height: button_height
    implicitWidth: 136
    implicitHeight: button_height

    BoxShadow {
        id: shadow
        x: body.x
        width: 136
        height: cell.button_height
        radius: height / 2
        offset_x: 0
        offset_y: 1
        blur: 2
        spread: 0
        color: cell.available ? UiTools.pick(Theme.mode, UiTools.alpha("#1b2433", 0.1), UiTools.alpha("#000000", 0.1), "transparent")
                              : "transparent"
    }

    Rectangle {
        id: body
        objectName: "body"
        x: ToolRules.wide_button_x(cell.tool_bar ? cell.tool_bar.width : 152)
        y: 0
        width: 136
        height: cell.button_height
        radius: height / 2
        color: !cell.available ? UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.045), "#000000")
                               : cell.hovered ? cell.accent_fill
                                              : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
        border.width: cell.available || Theme.mode === 2 ? 1 : 0
        border.color: !cell.available ? UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#a0a0ac")
                                      : cell.hovered ? cell.accent_border
                                                     : UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Linear } }

        Loader {
            id: halo_loader
            active: cell.active
            sourceComponent: Rectangle {
                objectName: "halo"
                x: -3
                y: -3
                width: 142
                height: cell.button_height + 6
                radius: height / 2
                color: "transparent"
                border.width: 2
                border.color: cell.accent_halo
            }
        }

        readonly property color fg: !cell.available ? UiTools.pick(Theme.mode, "#6b7483", "#8e98aa", "#a0a0ac")
                                                    : cell.hovered ? cell.accent
                                                                   : UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: cell.button_height
            spacing: 8
            TintedIcon {
                id: icon
                Accessible.role: Accessible.Graphic
                y: ToolRules.icon_y(cell.button_height)
                width: 16
                height: 16
                name: cell.icon_name
                color: body.fg
            }
            Text {
                id: label_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                height: cell.button_height
                text: cell.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: 500
                verticalAlignment: Text.AlignVCenter
                color: body.fg
            }
        }

        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: cell.available ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            onClicked: {
                if (cell.tool_bar)
                    cell.tool_bar.close_popups()
                if (cell.check())
                    cell.activated()
            }
        }

        ButtonBase {
            id: button
            width: 136
            height: cell.button_height
            radius: 999
            accessible_label: cell.label
            enabled: cell.available
            onClicked: cell.activated()
        }
    }
}
