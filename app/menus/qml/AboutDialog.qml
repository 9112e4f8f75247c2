// The About dialog (layer 5): logo, name, tagline, six information rows, the
// licence note and Close, on a centred card over a dimmed window. Closes by
// the backdrop, Close, or Escape; a click on the card does nothing.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Menus
import Quillmere.Renderer

Rectangle {
    id: dialog
    objectName: "about_dialog"

    property bool appeared: false
    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0
    readonly property var records: Menus.about_records(AppBridge.ui_language, AppBridge.app_version)
    readonly property string website_label: Menus.website_label(AppBridge.ui_language)
    readonly property real header_height: Math.max(56, name_column.implicitHeight)
    readonly property real footer_height: Math.max(40, note_column.implicitHeight)
    readonly property real card_height: 24 + header_height + 24 + 1 + 40 * records.length + 24 + footer_height + 24
    readonly property alias backdrop_area: backdrop_area
    readonly property alias card_layer: card_layer
    readonly property alias card: card
    readonly property alias card_slide: card_slide
    readonly property alias card_shadow: card_shadow
    readonly property alias rows: rows
    readonly property alias close_button: close_button
    readonly property alias close_face: close_face
    readonly property alias close_label: close_label
    readonly property alias tagline: tagline
    readonly property alias licence_note: licence_note
    readonly property alias licence_files: licence_files
    readonly property alias logo_tile: logo_tile
    readonly property alias card_scale: card_scale

    x: 0
    y: 0
    width: window_width
    height: window_height
    color: Theme.scrim

    MouseArea {
        id: backdrop_area
        width: dialog.width
        height: dialog.height
        onClicked: AppBridge.about_open = false
    }

    Item {
        id: card_layer
        x: (dialog.width - 480) / 2
        y: (dialog.height - dialog.card_height) / 2 + (dialog.appeared ? 0 : 12)
        width: 480
        height: dialog.card_height
        opacity: dialog.appeared ? 1 : 0
        // y moves on every change: entrance, window resize and card height.
        Behavior on y {
            NumberAnimation { id: card_slide; duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Behavior on opacity {
            NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        transform: Scale {
            id: card_scale
            origin.x: 240
            origin.y: dialog.card_height / 2
            xScale: dialog.appeared ? 1 : 0.97
            yScale: xScale
            Behavior on xScale {
                NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
        }

        BoxShadow {
            id: card_shadow
            width: 480
            height: dialog.card_height
            radius: Theme.r
            offset_x: 0
            offset_y: 12
            blur: 32
            spread: 0
            color: Theme.shadow_2
        }

        Rectangle {
            id: card
            width: 480
            height: dialog.card_height
            radius: Theme.r
            color: Theme.bg
            border.width: Theme.mode === 2 ? 2 : 1
            border.color: Theme.mode === 2 ? Theme.fg : Theme.line

            MouseArea {
                width: 480
                height: dialog.card_height
            }

            // Header: logo tile and the name column.
            Rectangle {
                id: logo_tile
                x: 24
                y: 24
                width: 56
                height: 56
                radius: 16
                color: Theme.c_tint
                TintedIcon {
                    x: 8
                    y: 8
                    width: 40
                    height: 40
                    source: ":/qm/icons/logo.svg"
                    tinted: false
                    Accessible.role: Accessible.Graphic
                }
            }

            Column {
                id: name_column
                x: 24 + 56 + 16
                y: 24 + (dialog.header_height - implicitHeight) / 2
                width: 360
                spacing: 2
                Row {
                    spacing: 0
                    Text {
                        text: "Qui"
                        font.family: Theme.font_disp
                        font.pixelSize: 26
                        font.weight: 700
                        color: Theme.fg
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        text: "llmere"
                        font.family: Theme.font_disp
                        font.pixelSize: 26
                        font.weight: 700
                        color: Theme.c_txt
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Text {
                    id: tagline
                    width: 360
                    text: qsTr("Dựng trang trình chiếu từ PDF")
                    font.family: Theme.font_body
                    font.pixelSize: 13
                    color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Rectangle {
                x: 24
                y: 24 + dialog.header_height + 24
                width: 432
                height: 1
                color: Theme.line
            }

            Repeater {
                id: rows
                // A count, so a new record list updates the rows in place.
                model: dialog.records.length
                AboutInfoRow {
                    required property int index
                    readonly property var modelData: dialog.records[index]
                    objectName: "about_row_" + index
                    x: 24
                    y: 24 + dialog.header_height + 24 + 1 + 40 * index
                    label: modelData.label
                    mono: modelData.mono
                    value: modelData.value
                    muted: modelData.label === dialog.website_label
                }
            }

            // Footer: where the licence texts are, and Close.
            Column {
                id: note_column
                x: 24
                y: dialog.card_height - 24 - dialog.footer_height + (dialog.footer_height - implicitHeight) / 2
                width: 304
                spacing: 2
                Text {
                    id: licence_note
                    width: 304
                    text: qsTr("Giấy phép đầy đủ trong thư mục cài đặt")
                    font.family: Theme.font_body
                    font.pixelSize: 13
                    color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: licence_files
                    width: 304
                    text: "LICENSES.md · NOTICE"
                    font.family: Theme.font_mono
                    font.pixelSize: 12
                    color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Rectangle {
                id: close_face
                x: 24 + 304 + 16
                y: dialog.card_height - 24 - dialog.footer_height
                width: 112
                height: 40
                radius: Theme.r_pill
                readonly property bool hovered: close_area.containsMouse
                color: Theme.mode === 2 ? Theme.bg : close_area.containsMouse ? Qt.hsva(Theme.c_btn.hsvHue,
                        Theme.c_btn.hsvSaturation, Theme.c_btn.hsvValue / 1.12, Theme.c_btn.a) : Theme.c_btn
                border.width: Theme.mode === 2 ? 2 : 0
                border.color: Theme.c_txt

                MouseArea {
                    id: close_area
                    width: 112
                    height: 40
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: AppBridge.about_open = false
                }

                ButtonBase {
                    id: close_button
                    width: 112
                    height: 40
                    radius: Theme.r_pill
                    accessible_label: close_label.text
                    escape_enabled: true
                    onClicked: AppBridge.about_open = false
                    onEscape_pressed: AppBridge.about_open = false
                }

                Text {
                    id: close_label
                    width: 112
                    height: 40
                    text: qsTr("Đóng")
                    font.family: Theme.font_body
                    font.pixelSize: 14
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.mode === 2 ? Theme.c_txt : "#ffffff"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
