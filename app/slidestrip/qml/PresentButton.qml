import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip
import Quillmere.Renderer

// Starts the slideshow. With nothing to present it only looks plain; a
// click still starts presenting.
Item {
    id: present

    property bool nothing_to_present: false
    readonly property int mode: Theme.mode
    readonly property real text_width: text.implicitWidth
    readonly property color content_color: mode === 2 ? "#1aebff"
                                           : nothing_to_present ? SlideStripRules.pick(mode, "#1b2433", "#e6eaf2", "#ffffff")
                                           : "#ffffff"
    readonly property bool accent: mode !== 2 && !nothing_to_present
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias face: face
    readonly property alias sheen_host: sheen_host

    height: 40

    BoxShadow {
        objectName: "shadow"
        x: 0
        y: 0
        width: present.width
        height: 40
        radius: Theme.r_pill
        offset_x: 0
        offset_y: 4
        blur: 18
        spread: 0
        color: present.nothing_to_present ? "transparent" : Theme.c_glow
    }
    // The accent's gradient exists only while it shows (not with nothing to
    // present, as at the start, nor in high contrast).
    Loader {
        objectName: "fill_host"
        anchors.fill: parent
        active: present.accent
        sourceComponent: Rectangle {
            objectName: "fill"
            radius: 999
            color: "#1f5faf"
            gradient: Gradient {
                GradientStop { position: 0; color: "#2a6bbe" }
                GradientStop { position: 1; color: "#1f5faf" }
            }
        }
    }
    Rectangle {
        id: face
        objectName: "face"
        anchors.fill: parent
        radius: 999
        color: present.accent ? "transparent" : present.mode === 2 ? "#000000"
               : SlideStripRules.pick(present.mode, "#ffffff", "#161a23", "#000000")
        border.color: SlideStripRules.pick(present.mode, "#e3e7ef", "#2b3341", "#1aebff")
        border.width: present.mode === 2 ? 2 : present.nothing_to_present ? 1 : 0
        Behavior on border.width { NumberAnimation { duration: Theme.dur; easing.type: Easing.Linear } }

        Loader {
            id: sheen_host
            objectName: "sheen_host"
            x: 14
            y: 1
            active: present.accent
            sourceComponent: Rectangle {
                objectName: "sheen"
                width: SlideStripRules.sheen_width(present.width)
                height: 1
                color: "#47ffffff"
            }
        }
        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: SlideStripRules.present()
        }
        ButtonBase {
            id: button
            objectName: "button"
            width: present.width
            height: 40
            radius: 999
            accessible_label: qsTr("Trình chiếu")
            onClicked: SlideStripRules.present()
        }
        Row {
            x: (present.width - implicitWidth) / 2
            y: 0
            height: 40
            spacing: 8
            Item {
                width: 18
                height: 40
                TintedIcon {
                    Accessible.role: Accessible.Graphic
                    x: 0
                    y: 11
                    width: 18
                    height: 18
                    name: "monitor-play"
                    color: present.content_color
                }
            }
            Text {
                id: text
                Accessible.role: Accessible.StaticText
                Accessible.name: text.text
                objectName: "text"
                height: 40
                text: qsTr("Trình chiếu")
                font.family: Theme.font_body
                font.pixelSize: 14
                font.weight: 700
                verticalAlignment: Text.AlignVCenter
                color: present.content_color
            }
        }
    }
}
