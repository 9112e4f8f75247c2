// The first-page button of the state card: places the PDF's first page on
// the slide at (33 %, 20 %). It fades in after a pause each time it is
// created, and takes clicks while still transparent.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: primary
    objectName: "start_primary_button"
    property Item host: null
    // Turned on by the host right after creating the button.
    property bool shown: false
    readonly property real content_width: host ? host.content_width : 0
    // The natural width: 16 + icon 16 + 8 + label + 20.
    readonly property real natural_width: label.implicitWidth + 60
    readonly property alias fade: fade
    readonly property alias face: face
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias label: label
    readonly property alias shadow: shadow

    function act() { AppBridge.place_pdf_page(0, 33.0, 20.0) }

    x: 0
    width: Math.max(content_width, 0)
    height: 40
    implicitWidth: natural_width
    implicitHeight: 40

    Item {
        id: fade
        objectName: "start_primary_fade"
        x: WorkspaceRules.centred_x(primary.content_width, primary.natural_width)
        y: 0
        width: primary.natural_width
        height: 40
        opacity: primary.shown ? 1 : 0
        layer.enabled: opacity > 0 && opacity < 1

        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: 400 }
                NumberAnimation {
                    duration: 260
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }
        }

        BoxShadow {
            id: shadow
            width: primary.natural_width
            height: 40
            radius: 20
            offset_x: 0
            offset_y: 4
            blur: 14
            spread: 0
            color: touch.containsMouse ? "#4d1f5faf" : "#2e1f5faf"
        }

        Rectangle {
            id: face
            width: primary.natural_width
            height: 40
            radius: 20
            color: touch.pressed ? "#174a8a" : touch.containsMouse ? "#1a539a" : "#1f5faf"
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Linear } }

            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: primary.act()
            }
            ButtonBase {
                id: button
                width: primary.natural_width
                height: 40
                radius: 20
                accessible_label: qsTr("Đặt trang PDF vào slide")
                onClicked: primary.act()
            }
            TintedIcon {
                objectName: "start_primary_icon"
                x: 16
                y: 12
                width: 16
                height: 16
                name: "image-plus"
                color: "#ffffff"
            }
            Text {
                id: label
                x: 40
                y: 0
                width: implicitWidth
                height: 40
                text: qsTr("Đặt trang PDF đầu tiên")
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                elide: Text.ElideNone
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                font.weight: 600
                color: "#ffffff"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
