// Under the confirmation card: takes every press outside the dialog's buttons
// so nothing beneath reacts while the question is open.
import QtQuick

MouseArea {
    objectName: "modal_dialog_click_catcher"
    acceptedButtons: Qt.AllButtons
    // Scrolling the content under an open question would move what it asks about.
    onWheel: (wheel) => { wheel.accepted = true }
}
