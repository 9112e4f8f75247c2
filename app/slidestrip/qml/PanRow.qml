import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip
import Quillmere.Renderer

// The pan-and-zoom switch of the slideshow: a pill with the clapperboard
// icon, the label and a switch; a click flips the drift, and under the
// pointer a dark card above it explains the effect.
Item {
    id: pan

    readonly property bool on: AppBridge.ken_burns
    readonly property bool hovered: touch.containsMouse
    readonly property int mode: Theme.mode
    readonly property color fg: on ? SlideStripRules.pick(mode, "#1f5faf", "#ffffff", "#1aebff")
                                   : SlideStripRules.pick(mode, "#334155", "#e2e8f0", "#ffffff")
    readonly property real hover_card_width: SlideStripRules.hover_card_width(title.implicitWidth, body.implicitWidth)
    readonly property real knob_size: SlideStripRules.knob_size(on, mode)
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias frame: frame
    readonly property alias hover_card: hover_card
    readonly property alias track: track
    readonly property alias knob: knob
    readonly property alias label: label

    width: 134
    height: 40

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 999
        border.width: 1
        color: pan.on ? SlideStripRules.pick(pan.mode, "#e2eaf5", "#3d1f5faf", "transparent")
               : pan.hovered ? SlideStripRules.pick(pan.mode, "#eef1f6", "#252b38", "#000000")
               : Theme.bg
        border.color: pan.on ? SlideStripRules.pick(pan.mode, "#1f5faf", "#5b8fd6", "#1aebff")
                      : pan.hovered ? Theme.muted : Theme.line
    }
    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: SlideStripRules.toggle_ken_burns()
    }
    ButtonBase {
        id: button
        objectName: "button"
        width: 134
        height: 40
        radius: 999
        accessible_label: qsTr("Lia máy Ken Burns")
        onClicked: SlideStripRules.toggle_ken_burns()
    }

    Item {
        id: hover_card
        objectName: "hover_card"
        x: SlideStripRules.hover_card_x(pan.hover_card_width)
        y: -68
        width: pan.hover_card_width
        height: 56
        opacity: pan.hovered ? 1 : 0
        visible: opacity > 0.01
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur_fast; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        BoxShadow {
            x: 0
            y: 0
            width: hover_card.width
            height: 56
            radius: 14
            offset_x: 0
            offset_y: 6
            blur: 18
            spread: 0
            color: Theme.shadow_2
        }
        FilledBorderRect {
            objectName: "card"
            x: 0
            y: 0
            width: hover_card.width
            height: 56
            radius: 14
            edge_width: 1
            edge_color: Theme.ink_line
            color: Theme.ink
        }
        // Only the caret's half below the card shows: the ink is translucent,
        // and the half under the card would darken it where the two overlap.
        Item {
            objectName: "caret_clip"
            x: hover_card.width / 2 - 8
            y: 56
            width: 16
            height: 8
            clip: true
            Rectangle {
                objectName: "caret"
                x: 3
                y: -5
                width: 10
                height: 10
                rotation: 45
                color: Theme.ink
            }
        }
        Text {
            id: title
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "title"
            x: 14
            y: 8
            width: hover_card.width - 28
            text: qsTr("Lia máy · hiệu ứng Ken Burns")
            font.family: Theme.font_body
            font.pixelSize: 13
            font.weight: 700
            color: "#f4f6fa"
        }
        Text {
            id: body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "body"
            x: 14
            y: 8 + title.height + 1
            width: hover_card.width - 28
            text: qsTr("Khi chiếu, trang PDF trôi và phóng nhẹ.")
            font.family: Theme.font_body
            font.pixelSize: 13
            color: Theme.grey
        }
    }

    TintedIcon {
        objectName: "icon"
        Accessible.role: Accessible.Graphic
        x: 14
        y: 12
        width: 16
        height: 16
        name: "clapperboard"
        color: pan.fg
    }
    Text {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        objectName: "label"
        x: 14 + 16 + 8
        y: 0
        height: 40
        text: qsTr("Lia máy")
        font.family: Theme.font_body
        font.pixelSize: 13
        font.weight: 500
        verticalAlignment: Text.AlignVCenter
        color: pan.fg
    }
    Item {
        objectName: "switch_box"
        x: 134 - 12 - 28
        y: 0
        width: 28
        height: 40
        Rectangle {
            id: track
            objectName: "track"
            x: 0
            y: 12
            width: 28
            height: 16
            radius: 8
            color: pan.on ? SlideStripRules.pick(pan.mode, "#1f5faf", "#1f5faf", "#1aebff")
                          : SlideStripRules.pick(pan.mode, "#c5ccd8", "#3a4456", "transparent")
            border.width: pan.mode === 2 && !pan.on ? 1.5 : 0
            border.color: SlideStripRules.pick(pan.mode, "#1b2433", "#e6eaf2", "#ffffff")
            Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

            BoxShadow {
                x: knob.x
                y: knob.y
                width: pan.knob_size
                height: pan.knob_size
                radius: pan.knob_size / 2
                offset_x: 0
                offset_y: 1
                blur: 2
                spread: 0
                color: "#400f172a"
            }
            Rectangle {
                id: knob
                objectName: "knob"
                x: SlideStripRules.knob_x(pan.on, pan.mode)
                y: (16 - pan.knob_size) / 2
                width: pan.knob_size
                height: pan.knob_size
                radius: pan.knob_size / 2
                color: pan.mode === 2 && pan.on ? "#000000" : "#ffffff"
                Behavior on x {
                    NumberAnimation { duration: Theme.dur_fast; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                }
            }
        }
    }
}
