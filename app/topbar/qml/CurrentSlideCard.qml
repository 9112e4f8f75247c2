import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// Card at the right of the source panel: slide counter, PDF pages on the
// slide, one progress segment per slide and the first PDF page on the slide.
Rectangle {
    id: slide_card

    property int first_page_on_slide: -1
    property int current_page_count: 0
    // Changes when rows of the page model change in place.
    property int rows_revision: 0
    readonly property int row_count: AppBridge.pdf_page_rows.count
    readonly property bool page_row_exists: first_page_on_slide >= 0 && first_page_on_slide < row_count
    readonly property var page_row: {
        slide_card.rows_revision
        return page_row_exists ? AppBridge.pdf_page_rows.get(first_page_on_slide) : null
    }
    // A row still without its label or title (not read yet) shows none.
    readonly property string page_label: page_row && page_row.label !== undefined ? page_row.label : ""
    readonly property string page_title: page_row && page_row.title !== undefined ? page_row.title : ""
    // 0 nothing, 1 the row's title, 2 the note that the slide has no PDF page.
    readonly property int title_shown: TopBar.current_page_title(page_row_exists, page_title, current_page_count)
    readonly property real header_height: Math.max(slides_label.implicitHeight, slide_number.implicitHeight,
                                                   slide_count_text.implicitHeight, pages_text.implicitHeight,
                                                   pages_label.implicitHeight)
    // Line heights of the page row's texts; the row is as high as the highest present one.
    readonly property real page_row_height: Math.max(chip_loader.active ? chip_metrics.height : 0,
                                                     title_loader.active ? title_metrics.height : 0,
                                                     badge_loader.active ? badge_metrics.height : 0)
    readonly property real content_top: (62 - (header_height + 7 + 4 + 7 + page_row_height)) / 2
    readonly property alias header_row: header_row
    readonly property alias progress_row: progress_row
    readonly property alias page_row_item: page_row_item
    readonly property alias segments: segments
    readonly property alias slide_number: slide_number
    readonly property alias slide_count_text: slide_count_text
    readonly property alias pages_text: pages_text
    readonly property alias chip_loader: chip_loader
    readonly property alias title_loader: title_loader
    readonly property alias badge_loader: badge_loader

    width: 296
    height: 62
    radius: 14
    border.width: 1
    color: UiTools.pick(Theme.mode, "#f4f6fa", "#1d222d", "#000000")
    border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")

    FontMetrics {
        id: chip_metrics
        font.family: Theme.font_body
        font.pixelSize: 13
        font.weight: 600
    }
    FontMetrics {
        id: title_metrics
        font.pixelSize: 13
        font.weight: 500
    }
    FontMetrics {
        id: badge_metrics
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 600
    }

    Item {
        id: card_clip
        anchors.fill: parent
        clip: true

        Item {
            id: header_row
            x: 14
            y: slide_card.content_top
            width: 268
            height: slide_card.header_height

            MonoLabel {
                id: slides_label
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: 0
                height: parent.height
                text: qsTr("TRANG")
            }
            Text {
                id: slide_number
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: slides_label.x + slides_label.implicitWidth + 6
                height: parent.height
                text: TopBar.slide_number_text(SlideNav.current_slide)
                font.family: Theme.font_mono
                font.pixelSize: 12
                font.weight: 700
                verticalAlignment: Text.AlignVCenter
                color: UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
            }
            Text {
                id: slide_count_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: slide_number.x + slide_number.implicitWidth + 6
                height: parent.height
                text: TopBar.slide_count_text(AppBridge.slide_count)
                font.family: Theme.font_mono
                font.pixelSize: 12
                font.weight: 500
                verticalAlignment: Text.AlignVCenter
                color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
            }
            Text {
                id: pages_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: pages_label.x - 6 - implicitWidth
                height: parent.height
                text: TopBar.slide_pages_text(slide_card.current_page_count)
                font.family: Theme.font_mono
                font.pixelSize: 12
                font.weight: 700
                verticalAlignment: Text.AlignVCenter
                color: slide_card.current_page_count === 0
                       ? UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
                       : UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
            }
            MonoLabel {
                id: pages_label
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: 268 - implicitWidth
                height: parent.height
                text: qsTr("TRANG PDF")
            }
        }

        Item {
            id: progress_row
            x: 14
            y: header_row.y + header_row.height + 7
            width: 268
            height: 4

            Repeater {
                id: segments
                model: TopBar.segments_made(AppBridge.slide_count)
                delegate: SlideProgressSegment {
                    required property int index
                    segment_index: index
                    slide_count: AppBridge.slide_count
                    current_slide: SlideNav.current_slide
                    current_page_count: slide_card.current_page_count
                }
            }
        }

        Item {
            id: page_row_item
            x: 14
            y: progress_row.y + 4 + 7
            width: 268
            height: slide_card.page_row_height

            Loader {
                id: chip_loader
                x: 0
                width: item ? Math.min(item.implicitWidth, 268) : 0
                height: parent.height
                active: slide_card.page_row_exists
                sourceComponent: CurrentPageChip {
                    row_label: slide_card.page_label
                    page_index: slide_card.first_page_on_slide
                }
            }
            Loader {
                id: title_loader
                x: chip_loader.active ? chip_loader.width + 8 : 0
                width: Math.max(0, 268 - x - (badge_loader.active ? badge_loader.width + 8 : 0))
                height: parent.height
                active: slide_card.title_shown !== 0
                sourceComponent: CurrentPageTitle {
                    row_exists: slide_card.title_shown === 1
                    row_title: slide_card.page_title
                }
            }
            Loader {
                id: badge_loader
                x: 268 - width
                width: item ? item.implicitWidth : 0
                height: parent.height
                active: slide_card.current_page_count > 1
                sourceComponent: MorePagesBadge {
                    page_count: slide_card.current_page_count
                }
            }
        }
    }
}
