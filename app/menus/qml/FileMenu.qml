// The file menu (layer 6): a card of project and export rows at the window's
// top right. Every row closes the menu and sends its action id; a click
// outside the card and outside the tool rack closes it too. While an export
// runs, a last row below the exports stops it, and the card grows to hold it.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

Rectangle {
    id: menu
    objectName: "file_menu"

    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    function root_value(name) {
        return root_window && root_window[name] !== undefined ? root_window[name] : 0
    }
    readonly property real card_y: appeared ? 56 : 50
    readonly property alias backdrop: backdrop
    readonly property alias frame: frame
    readonly property alias card_layer: card_layer
    readonly property alias card: card
    readonly property alias card_slide: card_slide
    readonly property alias card_shadow: card_shadow
    readonly property alias rows: rows
    readonly property alias project_label: project_label
    readonly property alias export_label: export_label

    readonly property bool stop_row_shown: AppBridge.export_stop_offered
    readonly property real card_height: stop_row_shown ? 550 : 502
    readonly property var stop_row: ({y: 498, id: "stop-export", icon: "circle-stop", title: qsTr("Dừng xuất"),
                                      description: qsTr("Không ghi tệp nào — tệp cũ giữ nguyên"), delay: 266})

    // Row y in the card, action, icon, texts (rows 3-5 stay English), delay.
    readonly property var row_table: base_rows.concat(stop_row_shown ? [stop_row] : [])
    readonly property var base_rows: [
        {y: 32, id: "open", icon: "folder-open", title: qsTr("Mở dự án…"),
         description: qsTr("Tệp .pdfqm đã lưu, hoặc một tệp PDF mới"), delay: 50},
        {y: 80, id: "save", icon: "save", title: qsTr("Lưu dự án…"),
         description: qsTr("Lưu thành .pdfqm để mở lại trong Quillmere"), delay: 86},
        {y: 128, id: "open-pdf", icon: "folder-open", title: "Open PDF…",
         description: "Replace the current PDF sources", delay: 122},
        {y: 176, id: "add-pdf", icon: "plus", title: "Add PDF…", description: "Append another PDF source", delay: 158},
        {y: 224, id: "remove-pdf", icon: "trash-2", title: "Remove PDF", description: "Choose a source to remove",
         delay: 194},
        {y: 306, id: "pdf", icon: "file-text", title: qsTr("Xuất tệp PDF…"),
         description: qsTr("Mỗi trang chiếu một trang PDF, giữ nét vector"), delay: 122},
        {y: 354, id: "img", icon: "image", title: qsTr("Xuất ảnh PNG / JPEG…"),
         description: qsTr("Mỗi trang chiếu một ảnh, đúng độ phân giải"), delay: 158},
        {y: 402, id: "usb", icon: "tv", title: qsTr("Gói USB cho TV…"),
         description: qsTr("Ảnh 01.jpg, 02.jpg… — cắm vào TV là chiếu"), delay: 194},
        {y: 450, id: "mp4", icon: "film", title: qsTr("Video MP4 cho TV (H.264)…"),
         description: qsTr("Chiếu vòng lặp kèm hiệu ứng chuyển cảnh"), delay: 230}
    ]

    x: 0
    y: 0
    width: window_width
    height: window_height
    color: "transparent"

    Item {
        id: backdrop
        width: menu.width
        height: menu.height
        opacity: menu.appeared ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Rectangle {
            width: menu.width
            height: menu.height
            color: UiTools.pick(Theme.mode, UiTools.alpha("#0f172a", 0.06), UiTools.alpha("#05080e", 0.3), "transparent")
        }
    }

    PopupPanel {
        id: frame
        width: menu.width
        height: menu.height
        window_width: menu.width
        window_height: menu.height
        anchor_x: menu.root_value("rack_x")
        anchor_y: menu.root_value("rack_y")
        anchor_width: AppBridge.presenting ? 0 : 152
        anchor_height: Math.max(0, menu.root_value("rack_height"))
        onClose_request: AppBridge.file_menu_open = false
    }

    Item {
        id: card_layer
        x: menu.width - 432
        y: menu.card_y
        width: 408
        height: menu.card_height
        opacity: menu.appeared ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Behavior on y {
            NumberAnimation { id: card_slide; duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        BoxShadow {
            id: card_shadow
            width: 408
            height: menu.card_height
            radius: 14
            offset_x: 0
            offset_y: 12
            blur: 32
            spread: 0
            color: Theme.shadow_2
        }

        Rectangle {
            id: card
            width: 408
            height: menu.card_height
            radius: 14
            color: Theme.bg
            border.width: Theme.mode === 2 ? 2 : 1
            border.color: Theme.mode === 2 ? Theme.fg : Theme.line

            // Clicks between rows stay on the card.
            MouseArea {
                width: 408
                height: menu.card_height
            }

            Item {
                x: 6
                y: 6
                width: 396
                height: 24
                MonoLabel {
                    id: project_label
                    x: 12
                    y: 4
                    height: 20
                    text: qsTr("DỰ ÁN")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                x: 6
                y: 272
                width: 396
                height: 32
                Rectangle {
                    x: 12
                    y: 6
                    width: 372
                    height: 1
                    color: Theme.line
                }
                MonoLabel {
                    id: export_label
                    x: 12
                    y: 14
                    height: 18
                    text: qsTr("XUẤT BẢN")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Repeater {
                id: rows
                model: menu.row_table.length
                FileMenuRow {
                    required property int index
                    readonly property var entry: menu.row_table[index]
                    objectName: "file_menu_row_" + entry.id
                    x: 6
                    y: entry.y
                    action_id: entry.id
                    icon_name: entry.icon
                    title: entry.title
                    description: entry.description
                    entrance_delay: entry.delay
                    appeared: menu.appeared
                }
            }
        }
    }
}
