import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar
import Quillmere.Renderer

// One page of the current PDF source in the strip: thumbnail, caption and
// on-slide state. A press on the corner opens the page preview, any other
// press starts a page drag (a short one places the page).
Item {
    id: card

    property int page_index: 0
    property var row_thumbnail
    property string row_label: ""
    property string row_title: ""
    property real strip_scroll: 0
    property bool on_slide: false
    readonly property bool hovered: area.containsMouse
    readonly property bool thumbnail_missing: UiTools.image_width(row_thumbnail) === 0
    property real lift: hovered ? 0 : 2
    readonly property string caption: TopBar.card_caption(row_title, row_label, page_index)
    readonly property real caption_width: caption_label.label.implicitWidth
    readonly property alias area: area
    readonly property alias button: button
    readonly property alias frame: frame
    readonly property alias caption_label: caption_label
    readonly property alias placeholder_loader: placeholder_loader
    readonly property alias badge_loader: badge_loader
    readonly property alias shadow: shadow

    width: 120
    height: 82
    implicitWidth: 120
    implicitHeight: 82

    Behavior on lift {
        NumberAnimation { duration: Theme.dur_fast; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    function clear_hover_hint() {
        AppBridge.hover_page = -1
        AppBridge.hover_page_label = ""
        AppBridge.hover_page_title = ""
        AppBridge.tone_hint(-1)
    }

    // The page this card last published as hovered, -1 when none.
    property int published_page: -1
    // A leave withdraws only this card's own hint: when the cards scroll under
    // a pointer that stays, the next card's enter can come before this leave.
    function publish_hover() {
        if (!card.hovered) {
            const own = card.published_page >= 0 && AppBridge.hover_page === card.published_page
            card.published_page = -1
            if (own)
                clear_hover_hint()
            return
        }
        card.published_page = card.page_index
        AppBridge.hover_page = card.page_index
        AppBridge.hover_page_label = card.row_label
        AppBridge.hover_page_title = card.row_title
        AppBridge.tone_hint(card.page_index)
    }
    // A pooled card under the pointer gets its new page before that page's texts.
    function publish_texts() {
        if (card.hovered && card.published_page === card.page_index && AppBridge.hover_page === card.page_index) {
            AppBridge.hover_page_label = card.row_label
            AppBridge.hover_page_title = card.row_title
        }
    }
    onRow_labelChanged: publish_texts()
    onRow_titleChanged: publish_texts()

    function open_preview() {
        UiTools.debug_line("begin-viewer " + card.page_index)
        AppBridge.preview_page = card.page_index
        AppBridge.preview_zoom = 1.0
        AppBridge.preview_pan_x = 0
        AppBridge.preview_pan_y = 0
        AppBridge.page_preview_open = true
        AppBridge.load_page_preview(card.page_index)
    }

    function start_drag(mx, my) {
        const p = TopBar.card_drag_position(mx, my, card.page_index, card.strip_scroll)
        PageDragState.page = card.page_index
        PageDragState.x = p.x
        PageDragState.start_x = p.x
        PageDragState.y = p.y
        PageDragState.start_y = p.y
        PageDragState.image = UiTools.image_of(card.row_thumbnail)
        PageDragState.dragging = true
        card.carried_page = card.page_index
    }

    // A press that never gets its release (the grab was taken away, or the
    // card went with its source) ends the drag without placing anything, so
    // the ghost does not stay on screen.
    // (The page is kept: a removed card's index no longer names it.)
    property int carried_page: -1
    function abandon_drag() {
        if (card.carried_page >= 0 && PageDragState.dragging && PageDragState.page === card.carried_page)
            PageDragState.dragging = false
        card.carried_page = -1
    }

    // The button took the keyboard focus (the strip brings the card into view).
    signal keyboard_focused()

    onHoveredChanged: publish_hover()
    // The strip pools its cards: one may be given another page. A drag it
    // carried belonged to a page that has gone (a dragged page keeps its card),
    // and a hint it published names the old page.
    onPage_indexChanged: {
        abandon_drag()
        if (card.hovered)
            publish_hover()
    }
    Component.onCompleted: if (AppBridge.hover_page >= 0) clear_hover_hint()
    Component.onDestruction: {
        abandon_drag()
        // Removed under the pointer: no leave comes, so a hint for a page
        // that no longer has a card goes now. (A card that replaces this one
        // for the same page owns the hint from here on.)
        if (card.published_page >= 0 && AppBridge.hover_page === card.published_page
                && AppBridge.hover_page >= AppBridge.pdf_page_rows.count)
            clear_hover_hint()
    }

    MouseArea {
        id: area
        x: 0
        y: 0
        width: 120
        height: 82
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        cursorShape: Qt.OpenHandCursor
        onPressed: (mouse) => {
            if (TopBar.in_preview_zone(mouse.x, mouse.y))
                card.open_preview()
            else
                card.start_drag(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (!PageDragState.dragging)
                return
            const p = TopBar.card_drag_position(mouse.x, mouse.y, card.page_index, card.strip_scroll)
            PageDragState.x = p.x
            PageDragState.y = p.y
        }
        onCanceled: card.abandon_drag()
        onReleased: {
            card.carried_page = -1
            PageDragState.finish_page_drag()
            if (AppBridge.hover_page === card.page_index)
                card.clear_hover_hint()
        }
    }

    ButtonBase {
        id: button
        width: 120
        height: 82
        radius: 12
        accessible_label: qsTr("Đặt trang PDF vào slide")
        onClicked: AppBridge.place_pdf_page(card.page_index, 33.0, 20.0)
        onHas_focusChanged: if (has_focus) card.keyboard_focused()
    }

    BoxShadow {
        id: shadow
        x: 0
        y: card.lift
        width: 100
        height: 62
        radius: Theme.r_sm
        offset_x: 0
        offset_y: 4
        blur: 14
        color: card.hovered ? Theme.shadow_2 : "transparent"
    }

    Rectangle {
        id: frame
        x: 0
        y: card.lift
        width: 100
        height: 62
        radius: 14
        color: card.on_slide ? UiTools.pick(Theme.mode, "#e2eaf5", "#182b45", "transparent")
                             : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
        border.width: card.on_slide ? 2 : card.hovered ? 1.5 : 1
        border.color: card.on_slide ? UiTools.pick(Theme.mode, "#1f5faf", "#5b8fd6", "#1aebff")
                    : card.hovered ? UiTools.pick(Theme.mode, "#667085", UiTools.alpha("#ffffff", 0.66), "#d6d6dd")
                    : UiTools.pick(Theme.mode, "#c5ccd8", UiTools.alpha("#ffffff", 0.14), "#6fc3df")
        Behavior on border.color { ColorAnimation { duration: Theme.dur_fast; easing.type: Easing.Linear } }

        Rectangle {
            id: inner_panel
            x: 3
            y: 3
            width: 94
            height: 56
            radius: 11
            color: "#ffffff"

            Item {
                id: thumbnail_clip
                width: 94
                height: 56
                clip: true

                // The page keeps its aspect inside the box, centred on the white panel.
                ProgramImage {
                    id: thumbnail
                    objectName: "card_thumbnail"
                    readonly property rect fitted: TopBar.fit_inside(card.row_thumbnail, 94, 56)
                    x: fitted.x
                    y: fitted.y
                    width: fitted.width
                    height: fitted.height
                    image: UiTools.image_of(card.row_thumbnail)
                    Accessible.role: Accessible.Graphic
                }

                Loader {
                    id: placeholder_loader
                    width: 94
                    height: 56
                    active: card.thumbnail_missing
                    sourceComponent: PdfPageCardPlaceholder {}
                }

                // Rounds the clip's corners: paints what lies behind the panel's corners.
                CornerMask {
                    width: 94
                    height: 56
                    radius: 11
                    color: frame.color.a > 0 ? frame.color : UiTools.pick(Theme.mode, "#ffffff", "#161a23", "#000000")
                }
            }
        }
    }

    CapsLabel {
        id: caption_label
        Accessible.role: Accessible.StaticText
        Accessible.name: shown_text
        x: TopBar.caption_box_x(card.caption_width)
        y: 63
        width: TopBar.caption_box_width(card.caption_width)
        height: 16
        text: TopBar.fitted_card_caption(card.row_title, card.row_label, card.page_index, Theme.font_body,
                                         caption_label.size,
                                         caption_label.emphasised ? 600 : 500)
        size: 11
        emphasised: card.on_slide
        horizontalAlignment: Text.AlignHCenter
        color: card.on_slide ? UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
             : card.hovered ? UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
             : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    }

    Loader {
        id: badge_loader
        x: 70
        y: 6
        width: 24
        height: 24
        active: card.hovered
        sourceComponent: PdfPageCardPreviewBadge {}
    }
}
