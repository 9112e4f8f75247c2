// The marks of the current slide, one row each (only the first
// `marks_shown` are drawn), then the overflow line.
import QtQuick
import Quillmere.Bridge
import Quillmere.Toolbar

Column {
    id: list

    property Item tool_bar: null
    readonly property alias rows: rows
    readonly property Item more_label: more_loader.item as Item

    width: tool_bar ? tool_bar.width - 16 : 136
    spacing: 0

    Repeater {
        id: rows
        objectName: "mark_rows"
        // Items for the leading rows only: no rail shows more.
        model: LeadingRows {
            source: AppBridge.mark_rows_a
            limit: ToolRules.marks_list_rows()
        }
        delegate: MarkRow {
            objectName: "mark_row_" + index
            tool_bar: list.tool_bar
            row: model
            row_index: index
        }
    }

    Loader {
        id: more_loader
        active: list.tool_bar ? list.tool_bar.more_line : false
        sourceComponent: MarksMoreLabel { tool_bar: list.tool_bar }
    }
}
