import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

// Capsule badge showing a keyboard shortcut such as "Ctrl+D".
Item {
    id: chip

    property string text: ""
    property real min_width: 0
    property bool on_dark: false
    readonly property real chip_width: UiTools.shortcut_chip_width(min_width, label.implicitWidth)

    width: chip_width
    height: 20
    implicitWidth: chip_width
    implicitHeight: 20

    FilledBorderRect {
        id: box
        objectName: "shortcut_chip_box"
        width: chip.chip_width
        height: 20
        radius: 10
        edge_width: 1
        color: chip.on_dark ? UiTools.alpha("#ffffff", 0.06)
                            : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
        edge_color: chip.on_dark ? (Theme.mode === 2 ? "#ffffff" : UiTools.alpha("#ffffff", 0.12))
                                   : UiTools.pick(Theme.mode, "#c5ccd8", "#3a4456", "#6fc3df")

        Text {
            id: label
            objectName: "shortcut_chip_label"
            x: 0
            y: 0
            width: chip.chip_width
            height: 20
            text: chip.text
            textFormat: Text.PlainText
            font.family: Theme.font_mono
            font.pixelSize: 12
            font.weight: 600
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: chip.on_dark ? (Theme.mode === 2 ? "#d5dce8" : "#a3adbf")
                                : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
        }
    }
}
