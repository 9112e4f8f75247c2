import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// The band across the top of the main window: the top bar (brand, document
// status, link buttons, language switch, theme and File buttons) and the PDF
// source panel (page strip with the add-page tile, current-slide card).
Rectangle {
    id: region

    // Horizontal scroll offset of the page strip, 0 or negative.
    property real strip_scroll_x: 0
    readonly property int rows: AppBridge.pdf_page_rows.count
    // Bumped when a model's rows change in place, so the bindings below that
    // read single rows follow them.
    property int use_counts_revision: 0
    property int slide_counts_revision: 0
    property int page_rows_revision: 0
    // Read from the models row by row: a change costs the same at any page count.
    readonly property int first_page_on_slide: {
        region.use_counts_revision
        return TopBar.first_page_on_slide_in(AppBridge.page_use_counts)
    }
    readonly property int current_slide_page_count: {
        region.slide_counts_revision
        return TopBar.current_slide_page_count(AppBridge.slide_page_counts, SlideNav.current_slide,
                                               AppBridge.slide_page_count_fallback)
    }
    readonly property alias brand: brand
    readonly property alias document_status: document_status
    readonly property alias divider_cell: divider_cell
    readonly property alias top_bar_spacer: spacer
    readonly property alias button_row: button_row
    readonly property alias feedback_button: feedback_button
    readonly property alias community_button: community_button
    readonly property alias help_button: help_button
    readonly property alias language_switch: language_switch
    readonly property alias theme_button: theme_button
    // Window x of the theme button, where the theme picker's card prefers to start.
    readonly property real theme_popup_x: top_bar_row.x + button_row.x + theme_button.x
    readonly property alias file_button: file_button
    readonly property alias strip_viewport: strip_viewport
    readonly property alias strip_area: strip_area
    readonly property alias strip_content: strip_content
    readonly property alias page_cards: page_cards
    readonly property alias strip_window: strip_window
    readonly property alias add_page_tile: add_page_tile
    readonly property alias strip_fade: strip_fade
    readonly property alias slide_card: slide_card

    function page_on_current_slide(index) {
        return TopBar.page_on_slide_in(AppBridge.page_use_counts, index)
    }

    // The card showing page `index`, or null while it is out of view.
    function card_of_page(index) {
        const slot = strip_window.slot_of(index)
        return slot < 0 ? null : page_cards.itemAt(slot)
    }

    // Scrolls the strip so card `index` is wholly in view.
    function reveal_page(index) {
        region.strip_scroll_x = TopBar.strip_scroll_revealing(region.strip_scroll_x, strip_viewport.width, index)
    }

    // Keyboard focus back to the button that opened a pop-up.
    function focus_file_button() { file_button.button.forceActiveFocus() }
    function focus_theme_button() { theme_button.button.forceActiveFocus() }

    // Scroll the strip by a wheel delta in logical pixels.
    function wheel_scroll_by(dy) {
        region.strip_scroll_x = TopBar.wheel_scroll(region.strip_scroll_x, dy, region.width, region.rows)
    }

    height: AppBridge.presenting ? 0 : 144
    visible: !AppBridge.presenting
    color: UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")

    Connections {
        target: AppBridge.page_use_counts
        function onDataChanged() { region.use_counts_revision++ }
        function onCount_changed() { region.use_counts_revision++ }
        function onModelReset() { region.use_counts_revision++ }
    }
    Connections {
        target: AppBridge.slide_page_counts
        function onDataChanged() { region.slide_counts_revision++ }
        function onCount_changed() { region.slide_counts_revision++ }
        function onModelReset() { region.slide_counts_revision++ }
    }
    Connections {
        target: AppBridge.pdf_page_rows
        // Only the row the slide card shows matters to it (thumbnails arrive one row at a time).
        function onDataChanged(top_left, bottom_right) {
            const p = region.first_page_on_slide
            if (p >= top_left.row && p <= bottom_right.row)
                region.page_rows_revision++
        }
        function onCount_changed() { region.page_rows_revision++ }
        function onModelReset() { region.page_rows_revision++ }
    }

    Rectangle {
        id: bottom_line
        x: 0
        y: region.height - 1
        width: region.width
        height: 1
        color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
    }

    // ---- top bar row: brand, divider, document status, spacer, button row,
    // solved as one box across the width so that no cell covers another ----
    readonly property var top_bar: TopBar.top_bar_layout(region.width, brand.preferred_width,
                                                         document_status.minimum_width,
                                                         document_status.preferred_width,
                                                         theme_button.preferred_width, file_button.preferred_width)
    Item {
        id: top_bar_row
        x: 0
        y: 8
        width: region.width
        height: 40

        TopBarBrand {
            id: brand
            x: region.top_bar.brand_x
            y: 0
        }

        Item {
            id: divider_cell
            x: region.top_bar.divider_x
            width: 1
            height: 40
            Rectangle {
                y: 10
                width: 1
                height: 20
                color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
            }
        }

        DocumentStatus {
            id: document_status
            x: region.top_bar.status_x
            y: 0
            width: region.top_bar.status_width
            region_width: region.width
        }

        Item {
            id: spacer
            x: region.top_bar.spacer_x
            width: region.top_bar.spacer_width
            height: 40
        }

        Item {
            id: button_row
            x: region.top_bar.row_x
            y: 0
            width: region.top_bar.row_width
            height: 40

            TopBarLinkButton {
                id: feedback_button
                x: region.top_bar.feedback_x
            }
            TopBarLinkButton {
                id: community_button
                x: region.top_bar.community_x
                is_community: true
            }
            TopBarLinkButton {
                id: help_button
                x: region.top_bar.help_x
                is_help: true
            }
            LanguageSwitch {
                id: language_switch
                x: region.top_bar.language_x
            }
            ThemeButton {
                id: theme_button
                x: region.top_bar.theme_x
                width: region.top_bar.theme_width
            }
            FileButton {
                id: file_button
                x: region.top_bar.file_x
                width: region.top_bar.file_width
            }
        }
    }

    // ---- source panel row ----
    Item {
        id: source_panel_row
        x: 0
        y: 48
        width: region.width
        height: 90

        Item {
            id: strip_viewport
            x: 0
            y: 0
            width: region.width - 336
            height: 90
            clip: true

            MouseArea {
                id: strip_area
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    // One notch (120 in eighths of a degree) counts as 60 logical pixels.
                    const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
                    region.wheel_scroll_by(dy)
                    wheel.accepted = true
                }

                Item {
                    id: strip_content
                    x: region.strip_scroll_x
                    y: 0
                    width: TopBar.strip_content_width(region.rows)
                    height: 90
                    Behavior on x { NumberAnimation { duration: 90; easing.type: Easing.Linear } }

                    // Cards exist only for the pages in view and a few on each side.
                    PageStripWindow {
                        id: strip_window
                        source: AppBridge.pdf_page_rows
                        view_left: -strip_content.x
                        target_left: -region.strip_scroll_x
                        view_width: strip_viewport.width
                        held_page: PageDragState.dragging ? PageDragState.page : -1
                        // Keyboard focus visits the cards in page order; the pictures
                        // kept in memory follow the pages that have cards.
                        onWindow_changed: {
                            Qt.callLater(TopBar.stack_children_by_x, strip_content)
                            AppBridge.page_strip_cards(strip_window.first, strip_window.count)
                        }
                        onCount_changed: AppBridge.page_strip_cards(strip_window.first, strip_window.count)
                    }

                    Repeater {
                        id: page_cards
                        model: strip_window
                        delegate: PdfPageCard {
                            required property int strip_page
                            required property var thumbnail
                            required property string label
                            required property string title
                            x: TopBar.card_x(strip_page)
                            y: 8
                            page_index: strip_page
                            row_thumbnail: thumbnail
                            row_label: label
                            row_title: title
                            strip_scroll: region.strip_scroll_x
                            on_slide: {
                                region.use_counts_revision
                                return region.page_on_current_slide(strip_page)
                            }
                            onKeyboard_focused: region.reveal_page(strip_page)
                        }
                    }

                    AddPageTile {
                        id: add_page_tile
                        x: TopBar.card_x(region.rows)
                        y: 8
                    }
                }
            }
        }

        Loader {
            id: strip_fade
            x: region.width - 376
            y: 0
            width: 40
            height: 90
            active: TopBar.strip_fade_shown(region.strip_scroll_x, region.rows, region.width)
            sourceComponent: StripFadeOverlay {}
        }

        CurrentSlideCard {
            id: slide_card
            x: region.width - 320
            y: 10
            first_page_on_slide: region.first_page_on_slide
            current_page_count: region.current_slide_page_count
            rows_revision: region.page_rows_revision
        }
    }
}
