import QtQuick
import Quillmere.Bridge
import Quillmere.SlideStrip
import Quillmere.Renderer

// The open option list of a settings field, one row per option; it opens
// upward over the field and does not scroll.
Item {
    id: list

    property Item field: null
    readonly property alias card: card
    readonly property alias rows: rows

    BoxShadow {
        objectName: "shadow"
        x: 0
        y: 0
        width: list.width
        height: list.height
        radius: 14
        offset_x: 0
        offset_y: 12
        blur: 32
        spread: 0
        color: Theme.shadow_2
    }
    Rectangle {
        id: card
        objectName: "card"
        x: 0
        y: 0
        width: list.width
        height: list.height
        radius: 14
        border.width: 1
        border.color: Theme.line
        color: Theme.bg
    }
    MouseArea {
        objectName: "card_touch"
        x: 0
        y: 0
        width: list.width
        height: list.height
        onClicked: SlideStripRules.close_popup()
    }
    Repeater {
        id: rows
        model: list.field ? list.field.options : []
        delegate: ChoiceRow {
            required property string modelData
            objectName: "choice_row_" + index
            x: 4
            y: 4 + 36 * index
            width: list.width - 8
            field: list.field
            label: modelData
        }
    }
}
