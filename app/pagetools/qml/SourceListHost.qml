import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools

// "Remove PDF": the window dimmed and a centred card with one row per PDF
// source; a row removes its source, a click anywhere else only closes the
// list. The card ends 24 px above the window's bottom and its rows scroll.
Rectangle {
    id: host
    objectName: "source_list_host"

    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    readonly property int row_count: AppBridge.source_rows ? AppBridge.source_rows.count : 0
    readonly property var card_box: PageTools.source_list_card(window_width, window_height, row_count)
    readonly property alias card: card
    readonly property alias rows: rows
    readonly property alias catcher: catcher

    x: 0
    y: 0
    width: window_width
    height: window_height
    color: UiTools.pick(Theme.mode, UiTools.alpha("#0f172a", 0.62), UiTools.alpha("#05080e", 0.8),
                       UiTools.alpha("#000000", 0.8))

    MouseArea {
        id: catcher
        objectName: "catcher"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: PageTools.close_source_list()
        onWheel: (wheel) => wheel.accepted = true
    }
    Rectangle {
        id: card
        objectName: "card"
        x: host.card_box.x
        y: host.card_box.y
        width: 460
        height: host.card_box.height
        radius: 20
        color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")

        Text {
            objectName: "title"
            x: 12
            y: 12
            width: 436
            height: 26
            text: "Remove PDF"
            font.family: Theme.font_body
            font.pixelSize: 18
            color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ListView {
            id: rows
            objectName: "rows"
            x: 0
            y: 38
            width: 460
            height: host.card_box.viewport
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: AppBridge.source_rows
            delegate: PdfSourceRow {
                required property int index
                required property var value
                objectName: "source_row_" + index
                source_index: index
                text: value
            }
        }
    }
}
