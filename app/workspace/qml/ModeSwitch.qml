// The three work steps of the state card: place a PDF page, adjust the
// frame, present. Read-only; step 1 always reads as the current one. A new
// language makes a new step list, so the steps are created again and replay
// their entrance.
import QtQuick
import Quillmere.Workspace

Item {
    id: strip
    objectName: "mode_switch"
    property Item host: null
    readonly property var steps: [qsTr("Đặt trang PDF"), qsTr("Chỉnh khung"), qsTr("Trình chiếu")]
    readonly property alias row: row
    readonly property alias repeater: repeater

    x: 0
    width: host ? Math.max(host.content_width, 0) : 0
    height: 22
    implicitWidth: row.implicitWidth
    implicitHeight: 22

    Row {
        id: row
        x: WorkspaceRules.centred_x(strip.width, implicitWidth)
        y: 0
        height: 22
        spacing: 12

        Repeater {
            id: repeater
            model: strip.steps
            delegate: ModeSwitchStep {}
        }
    }
}
