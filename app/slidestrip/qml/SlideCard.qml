import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip

// One card of the slide strip: caption, and in the widest size a summary of
// what the slide holds. A click selects the slide, the right button records
// the context menu's anchor, a sideways drag moves the slide.
Item {
    id: card

    property int slide_index: 0
    property int placed_page_count: 0
    property int strip_mode: 0
    // Bumped by the strip when the mark counts change in place.
    property int mark_counts_revision: 0
    readonly property bool is_current: SlideNav.current_slide === slide_index
    readonly property int mark_count: {
        card.mark_counts_revision
        return is_current ? (AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0)
                          : SlideStripRules.value_at(AppBridge.slide_mark_counts, slide_index)
    }
    // Set by a move beyond 5 px while pressed, cleared by the next left press.
    property bool dragging: false
    property real press_x: 0
    readonly property bool hovered: touch.containsMouse
    readonly property int mode: Theme.mode
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias face: face
    readonly property alias caption: caption_text
    readonly property string caption_text: SlideStripRules.caption(qsTr("Trang {}"), slide_index, strip_mode)
    readonly property string summary_text: SlideStripRules.summary(placed_page_count, mark_count, qsTr("{} trang PDF"),
                                                                   qsTr("{} đánh dấu"), qsTr("trống"))

    // The pressed card's slot is kept while it holds the pointer.
    signal pressed_changed_to(bool down)

    // A card slot that takes another slide starts afresh.
    onSlide_indexChanged: dragging = false

    // At its slide's slot in the strip.
    x: card.slide_index * SlideStripRules.pitch(card.strip_mode)
    y: 0
    width: SlideStripRules.card_width(strip_mode)
    height: 40

    Rectangle {
        id: face
        objectName: "face"
        x: 0
        y: 0
        width: card.width
        height: 40
        radius: 999
        border.width: card.is_current ? 1.5 : card.mode === 2 ? 2 : 1
        border.color: card.is_current ? SlideStripRules.pick(card.mode, "#1f5faf", "#5b8fd6", "#1aebff")
                      : card.hovered && card.mode === 2 ? "#f38518"
                      : SlideStripRules.pick(card.mode, "#e3e7ef", "#2b3341", "#6fc3df")
        color: card.is_current ? SlideStripRules.pick(card.mode, "#e2eaf5", "#3d1f5faf", "transparent")
               : card.hovered ? SlideStripRules.pick(card.mode, "#eef1f6", "#252b38", "#000000")
               : SlideStripRules.pick(card.mode, "#ffffff", "#161a23", "#000000")
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.Linear } }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        x: 0
        y: 0
        width: card.width
        height: 40
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        // A sum, not '|': this Qt's compiler takes no '|', and the card would look the names up at run time.
        acceptedButtons: Qt.LeftButton + Qt.RightButton
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                SlideStripRules.press_right(card.slide_index, card.mapToItem(null, 0, 0).x)
                return
            }
            card.dragging = false
            card.press_x = mouse.x
            card.pressed_changed_to(true)
        }
        onPositionChanged: (mouse) => {
            if (!(touch.pressedButtons & Qt.LeftButton))
                return
            if (!card.dragging && !SlideStripRules.drag_started(card.press_x, mouse.x))
                return
            card.dragging = true
            SlideStripRules.drag_to(card.slide_index, mouse.x, card.strip_mode)
        }
        onReleased: (mouse) => {
            if (mouse.button !== Qt.LeftButton)
                return
            card.pressed_changed_to(false)
            if (card.dragging)
                SlideStripRules.drop(card.slide_index)
        }
        onClicked: (mouse) => {
            if (mouse.button !== Qt.LeftButton || card.dragging)
                return
            SlideStripRules.click_card(card.slide_index)
        }
        onCanceled: {
            // The grab taken away: no drag, marker or held slot stays behind.
            card.pressed_changed_to(false)
            if (card.dragging)
                SlideStripRules.cancel_drag()
        }
    }

    ButtonBase {
        id: button
        objectName: "button"
        width: card.width
        height: 40
        radius: 999
        accessible_label: SlideStripRules.caption(qsTr("Trang {}"), card.slide_index, 0)
        onClicked: SlideStripRules.activate_card(card.slide_index)
    }

    // The texts' own widths, for the row's rule. The separator and the summary
    // count only in the widest size, the one that shows them.
    readonly property real caption_advance: SlideStripRules.text_width(Theme.font_body, 13, 600, card.caption_text)
    readonly property real separator_advance: card.strip_mode === 0
                                              ? SlideStripRules.text_width(Theme.font_body, 13, 600, "·") : 0
    readonly property real summary_advance: card.strip_mode === 0
                                            ? SlideStripRules.text_width(Theme.font_body, 13, 0, card.summary_text) : 0
    readonly property real ellipsis_advance: card.strip_mode === 0
                                             ? SlideStripRules.text_width(Theme.font_body, 13, 0, "…") : 0
    readonly property real row_caption_width: SlideStripRules.card_caption_width(
        card.strip_mode, card.caption_advance, card.separator_advance, card.summary_advance, card.ellipsis_advance)
    readonly property bool row_summary_shown: SlideStripRules.card_summary_shown(
        card.strip_mode, card.caption_advance, card.separator_advance, card.summary_advance, card.ellipsis_advance)
    readonly property real row_summary_width: SlideStripRules.card_summary_width(
        card.strip_mode, card.caption_advance, card.separator_advance, card.summary_advance, card.ellipsis_advance)

    // The row's parts sit directly on the card, at the row's x; the summary
    // rides on the separator, one loader for the two.
    readonly property real row_x: SlideStripRules.card_row_x(card.strip_mode, card.caption_advance,
                                                             card.separator_advance, card.summary_advance,
                                                             card.ellipsis_advance)
    readonly property bool summary_shown: card.strip_mode === 0 && card.row_summary_shown

    Text {
        id: caption_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        objectName: "caption"
        x: card.row_x
        width: card.row_caption_width
        height: 40
        text: card.caption_text
        // Cut only when the rule cuts it: the measure itself could elide it by rounding.
        elide: card.row_caption_width < card.caption_advance ? Text.ElideRight : Text.ElideNone
        font.family: Theme.font_body
        font.pixelSize: 13
        font.weight: 600
        verticalAlignment: Text.AlignVCenter
        color: card.is_current ? SlideStripRules.pick(card.mode, "#1f5faf", "#ffffff", "#1aebff")
                               : SlideStripRules.pick(card.mode, "#1b2433", "#e6eaf2", "#ffffff")
    }
    Loader {
        id: separator_host
        objectName: "separator_host"
        active: card.summary_shown
        visible: active
        x: card.row_x + card.row_caption_width + 6
        sourceComponent: Text {
            objectName: "separator"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            height: 40
            text: "·"
            font.family: Theme.font_body
            font.pixelSize: 13
            font.weight: 600
            verticalAlignment: Text.AlignVCenter
            color: card.is_current ? Theme.with_alpha(SlideStripRules.pick(card.mode, "#1f5faf", "#ffffff", "#1aebff"), 0.6)
                                   : SlideStripRules.pick(card.mode, "#5b6573", "#a8b4c6", "#d6d6dd")

            Text {
                objectName: "summary"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: card.separator_advance + 6
                width: card.row_summary_width
                height: 40
                text: card.summary_text
                // Too long for the card (an English count): cut at its end, inside the padding.
                elide: card.row_summary_width < card.summary_advance ? Text.ElideRight : Text.ElideNone
                font.family: Theme.font_body
                font.pixelSize: 13
                verticalAlignment: Text.AlignVCenter
                color: SlideStripRules.pick(card.mode, "#475467", "#c3cad4", "#ffffff")
            }
        }
    }
}
