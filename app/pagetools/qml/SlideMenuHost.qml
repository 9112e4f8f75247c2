import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools

// The slide context menu: a card near the window's bottom with "Duplicate
// slide" and "Delete slide" for the slide slide_menu_index names; a click
// anywhere else only closes it.
Item {
    id: host
    objectName: "slide_menu_host"

    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    readonly property var card_box: PageTools.slide_menu_card(AppBridge.slide_menu_x, window_width, window_height)
    readonly property var entries: ["Duplicate slide", "Delete slide"]
    readonly property alias card: card
    readonly property alias catcher: catcher

    x: 0
    y: 0
    width: window_width
    height: window_height

    MouseArea {
        id: catcher
        objectName: "catcher"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: PageTools.close_slide_menu()
    }
    Rectangle {
        id: card
        objectName: "card"
        x: host.card_box.x
        y: host.card_box.y
        width: 212
        height: 92
        radius: 14
        border.width: 1
        color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
        border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
        Repeater {
            model: host.entries
            delegate: SlideMenuRow {
                required property int index
                required property string modelData
                objectName: "slide_menu_row_" + index
                entry: index
                y: 6 + 40 * index
                text: modelData
            }
        }
    }
}
