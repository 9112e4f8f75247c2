import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// Last tile of the page strip: asks for a further PDF source.
Item {
    id: tile

    readonly property bool hovered: area.containsMouse
    readonly property alias area: area
    readonly property alias frame: frame
    readonly property alias disc: disc
    readonly property alias caption: caption

    width: 120
    height: 82

    MouseArea {
        id: area
        x: 0
        y: 0
        width: 120
        height: 82
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: AppBridge.add_pdf()
    }

    Rectangle {
        id: frame
        x: 0
        y: 2
        width: 100
        height: 62
        radius: 14
        border.width: 1
        color: tile.hovered ? UiTools.pick(Theme.mode, "#e2eaf5", "#182b45", "transparent") : "transparent"
        border.color: tile.hovered ? UiTools.pick(Theme.mode, "#1f5faf", "#6fa0e6", "#f38518")
                                   : UiTools.alpha(UiTools.pick(Theme.mode, "#98a2b3", "#64748b", "#ffffff"), 0.7)
        Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }
        Behavior on border.color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

        Rectangle {
            id: disc
            x: 36
            y: 17
            width: 28
            height: 28
            radius: 14
            border.width: 0
            color: tile.hovered ? "#1f5faf"
                                : UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.08), "#000000")
            Behavior on color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

            TintedIcon {
                Accessible.role: Accessible.Graphic
                x: 6
                y: 6
                width: 16
                height: 16
                name: "plus"
                color: tile.hovered ? "#ffffff" : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
            }
        }
    }

    Text {
        id: caption
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 0
        y: 63
        width: 100
        height: 16
        text: qsTr("Thêm trang PDF")
        font.pixelSize: 12
        font.weight: 500
        font.letterSpacing: 0.2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        color: tile.hovered ? UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
                            : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    }
}
