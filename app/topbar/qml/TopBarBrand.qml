import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// Logo and the two-colour product name; a click opens the About dialog.
Item {
    id: brand

    readonly property real preferred_width: 32 + 8 + first.implicitWidth + second.implicitWidth
    readonly property alias area: area

    width: preferred_width
    height: 40
    implicitWidth: preferred_width
    implicitHeight: 40

    TintedIcon {
        id: logo
        x: 0
        y: 0
        width: 32
        height: 32
        source: ":/qm/icons/logo.svg"
        tinted: false
        Accessible.role: Accessible.Graphic
        Accessible.name: "Quillmere"
    }

    Item {
        id: texts
        x: 40
        width: first.implicitWidth + second.implicitWidth
        height: 40
        Text {
            id: first
            Accessible.role: Accessible.StaticText
            Accessible.name: "Quill"
            x: 0
            height: 40
            text: "Quill"
            font.family: Theme.font_disp
            font.pixelSize: 20
            font.weight: 700
            verticalAlignment: Text.AlignVCenter
            color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
        }
        Text {
            id: second
            Accessible.role: Accessible.StaticText
            Accessible.name: "mere"
            x: first.implicitWidth
            height: 40
            text: "mere"
            font.family: Theme.font_disp
            font.pixelSize: 20
            font.weight: 700
            verticalAlignment: Text.AlignVCenter
            color: UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
        }
    }

    MouseArea {
        id: area
        x: 0
        y: 0
        width: brand.width
        height: 40
        cursorShape: Qt.PointingHandCursor
        onClicked: AppBridge.about_open = true
    }
}
