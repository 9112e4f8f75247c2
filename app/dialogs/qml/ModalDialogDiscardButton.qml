// The confirmation dialog's discard button, between Cancel and the primary
// button while the question offers it: "Không lưu" / "Bỏ nháp", answering
// "discard".
import QtQuick

ModalDialogButton {
    objectName: "modal_dialog_discard_button"
    answer: "discard"
    primary: false
}
