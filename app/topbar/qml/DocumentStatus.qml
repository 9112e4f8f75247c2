import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar
import Quillmere.Renderer

// Icon, document name or state word, and the PDF page count of the top bar.
Item {
    id: status

    property real region_width: 0
    readonly property string file_status_key: AppBridge.file_status.toLowerCase()
    readonly property bool shows_file_stack: TopBar.shows_file_stack(AppBridge.file_status, AppBridge.page_count)
    readonly property int status_kind: TopBar.status_kind(AppBridge.file_status)
    readonly property string status_shown: status_kind === 0 ? qsTr("Đang mở…")
                                         : status_kind === 1 ? qsTr("Không mở được tệp")
                                         : status_kind === 2 ? qsTr("Chưa có tệp")
                                         : AppBridge.file_status
    readonly property real status_width: TopBar.status_text_width(status_text.implicitWidth, region_width, Theme.mode)
    readonly property real preferred_width: 16 + 10 + status_width + 10 + count_text.implicitWidth
    // The status text's cell never shrinks; the page-count text gives way first.
    readonly property real minimum_width: 16 + 10 + status_width + 10
    readonly property alias icon: icon
    readonly property alias status_text: status_text
    readonly property alias count_text: count_text

    width: preferred_width
    height: 40
    implicitWidth: preferred_width
    implicitHeight: 40

    TintedIcon {
        id: icon
        Accessible.role: Accessible.Graphic
        x: 0
        y: 12
        width: 16
        height: 16
        name: status.shows_file_stack ? "file-stack" : "file-text"
        color: UiTools.pick(Theme.mode, "#667085", "#a3adbf", "#d6d6dd")
    }

    Text {
        id: status_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 26
        width: status.status_width
        height: 40
        text: status.status_shown
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: 600
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
    }

    Text {
        id: count_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: status_text.x + status.status_width + 10
        width: Math.max(0, status.width - x)
        height: 40
        // Eliding needs a width to elide to; with none left the text would be drawn
        // whole across the buttons beside it.
        clip: true
        text: TopBar.page_count_text(AppBridge.file_status, qsTr("{} trang PDF"), AppBridge.page_count,
                                     AppBridge.page_size_label)
        textFormat: Text.PlainText
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 500
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    }
}
