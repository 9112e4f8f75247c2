// The open button of the state card: "Open PDF…" with nothing open, "Open
// another file" after a failed open. A click, Return or Space and the
// accessible press all ask for a PDF file.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace

Item {
    id: start
    objectName: "start_button"
    property Item host: null
    readonly property real content_width: host ? host.content_width : 0
    readonly property alias face: face
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias label: label

    function act() { AppBridge.add_pdf() }

    x: 0
    width: Math.max(content_width, 0)
    height: 40
    implicitWidth: 148
    implicitHeight: 40

    Rectangle {
        id: face
        x: WorkspaceRules.centred_x(start.content_width, 148)
        y: 0
        width: 148
        height: 40
        radius: 20
        color: touch.pressed ? "#174a8a" : touch.containsMouse ? "#1a539a" : "#1f5faf"
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Linear } }

        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: start.act()
        }
        ButtonBase {
            id: button
            width: 148
            height: 40
            radius: 20
            accessible_label: qsTr("Mở PDF")
            onClicked: start.act()
        }
        Text {
            id: label
            x: 0
            y: 0
            width: 148
            height: 40
            text: WorkspaceRules.no_document(AppBridge.file_status) ? qsTr("Mở PDF…") : qsTr("Mở tệp khác")
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideNone
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: 600
            color: "#ffffff"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
