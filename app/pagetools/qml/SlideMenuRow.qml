import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools

// One entry of the slide context menu.
Rectangle {
    id: row

    property int entry: 0
    property string text: ""
    readonly property bool hovered: touch.containsMouse
    // The row the keys have chosen looks as a hovered one does.
    readonly property bool chosen: AppBridge.slide_menu_row === entry
    readonly property alias touch: touch

    x: 6
    width: 200
    height: 40
    color: hovered || chosen ? UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000") : "transparent"

    Text {
        id: label
        x: 12
        y: (40 - height) / 2
        text: row.text
        textFormat: Text.PlainText
        font.family: Theme.font_body
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
        color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
        Accessible.role: Accessible.StaticText
        Accessible.name: row.text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        // The singleton outlives this row, which goes with the menu.
        onClicked: PageTools.choose_slide_menu_entry(row.entry)
    }
}
