// The numbered badge of one mark of the current slide. It receives the mark's
// row and index; its label box and touch area build on this item.
import QtQuick

Item {
    objectName: "mark_badge"
    property Item workspace
    property var row
    property int row_index: -1
}
