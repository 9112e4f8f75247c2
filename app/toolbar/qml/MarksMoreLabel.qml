// The marks list's overflow line: how many marks the list does not show.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar

Item {
    id: more

    property Item tool_bar: null
    readonly property int mark_count: AppBridge.mark_rows_a ? AppBridge.mark_rows_a.count : 0
    readonly property alias text_item: text_item

    width: tool_bar ? tool_bar.width - 16 : 136
    height: 24

    Text {
        id: text_item
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 4
        width: more.width - 4
        height: 24
        text: ToolRules.more_text(qsTr("+{} đánh dấu nữa"), more.mark_count, more.tool_bar ? more.tool_bar.marks_shown : 0)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        verticalAlignment: Text.AlignVCenter
        color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    }
}
