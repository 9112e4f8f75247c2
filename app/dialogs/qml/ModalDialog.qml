// The confirmation dialog (layer 17): asks what AppBridge.dialog_kind names
// and answers through AppBridge.dialog_action with "save", "cancel" or
// "discard". It never writes dialog_kind and never closes itself: the
// program clears or changes the kind, and a change of kind keeps this
// instance (its texts, parts and place follow).
//
// Three forms: a centred card with a dimmed backdrop; for "recover" a card in
// the bottom-right corner without dimming, or, below 560 px of height, a slim
// bar there. The root spans the window, so positions are window coordinates.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Dialogs
import Quillmere.Renderer

Rectangle {
    id: dialog
    objectName: "modal_dialog"

    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0

    readonly property string kind: AppBridge.dialog_kind
    readonly property bool recover: Dialogs.is_recover(kind)
    readonly property bool compact: Dialogs.compact(kind, window_height)
    readonly property bool offers_discard: Dialogs.offers_discard(kind)
    readonly property bool in_open_layer: Dialogs.in_open_layer(kind)
    readonly property var card_box: Dialogs.card_rect(kind, window_width, window_height)
    readonly property var pads: Dialogs.card_paddings(compact)
    readonly property var column: Dialogs.card_column(compact, title_slot.item ? title_slot.item.implicitHeight : 0,
                                                      message_slot.item ? message_slot.item.implicitHeight : 0)

    // The shown form of a text part; English-only texts skip translation.
    function text_of(part) {
        const source = Dialogs.text_source(kind, part)
        return Dialogs.text_translated(kind, part) ? qsTr(source) : source
    }
    readonly property string title_text: text_of("title")
    readonly property string message_text: text_of("message")
    readonly property string header_text: text_of("header")
    readonly property string cancel_label: text_of("cancel")
    readonly property string discard_label: text_of("discard")
    readonly property string primary_label: text_of("primary")

    readonly property alias cancel_button: cancel_button
    readonly property alias primary_button: primary_button
    readonly property Item discard_button: discard_slot.item as Item
    readonly property Item title_part: title_slot.item as Item
    readonly property Item message_part: message_slot.item as Item
    readonly property Item header_part: header_slot.item as Item
    readonly property Item click_catcher: catcher_slot.item as Item
    readonly property alias card: card
    readonly property alias card_shadow: card_shadow
    readonly property alias button_row: button_row

    x: 0
    y: 0
    width: window_width
    height: window_height
    color: recover ? "transparent" : Theme.scrim

    // A key a focused button leaves stays here: the window's shortcuts must
    // not run behind an open question. Tab and Backtab still move the focus.
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
            event.accepted = true
    }

    Loader {
        id: catcher_slot
        x: 0
        y: 0
        width: dialog.width
        height: dialog.height
        active: !dialog.recover
        sourceComponent: ModalDialogClickCatcher {}
    }

    BoxShadow {
        id: card_shadow
        objectName: "modal_dialog_card_shadow"
        x: dialog.card_box.x
        y: dialog.card_box.y
        width: dialog.card_box.width
        height: dialog.card_box.height
        radius: Theme.r
        offset_x: 0
        offset_y: 8
        blur: 22
        spread: 0
        color: Theme.c_glow
    }

    Rectangle {
        id: card
        objectName: "modal_dialog_card"
        x: dialog.card_box.x
        y: dialog.card_box.y
        width: dialog.card_box.width
        height: dialog.card_box.height
        radius: 20
        color: Theme.bg
        border.width: 1
        border.color: Theme.line

        Loader {
            id: title_slot
            x: dialog.pads.left
            y: dialog.column.title_y
            width: dialog.pads.inner_width
            height: dialog.column.title_height
            active: !dialog.compact
            sourceComponent: ModalDialogTitle {
                text: dialog.title_text
            }
        }

        Loader {
            id: message_slot
            x: dialog.pads.left
            y: dialog.column.message_y
            width: dialog.pads.inner_width
            height: dialog.column.message_height
            active: !dialog.compact
            sourceComponent: ModalDialogMessage {
                text: dialog.message_text
            }
        }

        Item {
            id: button_row
            objectName: "modal_dialog_button_row"
            x: dialog.pads.left
            y: dialog.column.row_y
            width: dialog.pads.inner_width
            height: 38

            // Cells in order: header (bar only), Cancel, discard (when offered), primary.
            readonly property var cells: {
                const preferred = []
                const stretch = []
                if (dialog.compact) {
                    preferred.push(header_slot.item ? header_slot.item.implicitWidth : 0)
                    stretch.push(1.6)
                }
                preferred.push(cancel_button.natural_width)
                stretch.push(1)
                if (dialog.offers_discard) {
                    preferred.push(discard_slot.item ? discard_slot.item.natural_width : 0)
                    stretch.push(1)
                }
                preferred.push(primary_button.natural_width)
                stretch.push(1)
                return Dialogs.share_row(preferred, stretch, width, dialog.pads.spacing)
            }
            function cell(index) {
                return index >= 0 && index < cells.length ? cells[index] : {x: 0, width: 0}
            }
            readonly property int cancel_index: dialog.compact ? 1 : 0
            readonly property int discard_index: cancel_index + 1
            readonly property int primary_index: cells.length - 1

            Loader {
                id: header_slot
                x: button_row.cell(0).x
                y: 0
                width: button_row.cell(0).width
                height: 38
                active: dialog.compact
                sourceComponent: ModalDialogRecoverHeader {
                    text: dialog.header_text
                }
            }

            ModalDialogButton {
                id: cancel_button
                objectName: "modal_dialog_cancel_button"
                x: button_row.cell(button_row.cancel_index).x
                y: 0
                width: button_row.cell(button_row.cancel_index).width
                label: dialog.cancel_label
                answer: "cancel"
                in_open_layer: dialog.in_open_layer
            }

            Loader {
                id: discard_slot
                x: button_row.cell(button_row.discard_index).x
                y: 0
                width: button_row.cell(button_row.discard_index).width
                height: 38
                active: dialog.offers_discard
                sourceComponent: ModalDialogDiscardButton {
                    label: dialog.discard_label
                    in_open_layer: dialog.in_open_layer
                }
            }

            ModalDialogButton {
                id: primary_button
                objectName: "modal_dialog_primary_button"
                x: button_row.cell(button_row.primary_index).x
                y: 0
                width: button_row.cell(button_row.primary_index).width
                label: dialog.primary_label
                answer: "save"
                primary: true
                in_open_layer: dialog.in_open_layer
            }
        }
    }
}
