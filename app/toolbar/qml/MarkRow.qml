// One row of the marks list: ordinal, kind icon in the mark's colour, label
// and, on a tall rail, the frame's top-left corner in output pixels. Rows
// past the rail's shown count stay in the list, invisible, 0 px high and
// inert, so a resize creates or destroys none; their drawing is made only
// while they show, which keeps a slide of a thousand marks light.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

Item {
    id: mark_row

    property Item tool_bar: null
    property var row: null
    property int row_index: 0

    readonly property int mark_id: row ? row.id : -1
    readonly property string kind: row && row.kind !== undefined ? row.kind : ""
    readonly property string mark_text: row && row.text !== undefined && row.text !== null ? String(row.text) : ""
    readonly property bool dense: tool_bar ? tool_bar.dense : false
    // The label and the coordinate line run from x 44 to 16 px before the rail's edge.
    readonly property real text_width: ToolRules.mark_text_width(tool_bar ? tool_bar.width : 152)
    readonly property bool shown: tool_bar ? row_index < tool_bar.marks_shown : true
    readonly property bool selected: mark_id === AppBridge.selected_mark
    readonly property bool hovered: touch ? touch.containsMouse : false
    readonly property real row_height: !shown ? 0 : (dense ? 28 : 38)
    readonly property string label: ToolRules.mark_label(qsTr(ToolRules.kind_name(kind)), kind, mark_text)
    readonly property color icon_color: Theme.mode === 2 ? "#ffffff"
                                        : (row && row.color !== undefined && Qt.color(row.color).a > 0)
                                          ? row.color : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
    // A hidden row keeps only this item: its drawing exists while it shows.
    readonly property Item background: body.item as Item
    readonly property Item ordinal: body.item ? body.item.ordinal : null
    readonly property Item icon: body.item ? body.item.icon : null
    readonly property Item label_text: body.item ? body.item.label_text : null
    readonly property Item touch: body.item ? body.item.touch : null
    readonly property Item coordinates: body.item ? body.item.coordinates : null

    width: tool_bar ? tool_bar.width - 16 : 136
    height: row_height
    visible: shown
    enabled: shown

    // Publish the hover for the canvas badges; a late leave of this row
    // leaves a newer hover of another row alone.
    onHoveredChanged: {
        if (hovered)
            AppBridge.hover_mark = mark_id
        else
            AppBridge.hover_mark = ToolRules.hover_after_leave(AppBridge.hover_mark, mark_id)
    }

    Loader {
        id: body
        active: mark_row.shown
        sourceComponent: Component {
            Rectangle {
                id: background
                readonly property alias ordinal: ordinal
                readonly property alias icon: icon
                readonly property alias label_text: label_text
                readonly property alias touch: touch
                readonly property Item coordinates: coordinates_loader.item as Item
                width: mark_row.width
                height: mark_row.row_height
                radius: 8
                color: mark_row.selected ? UiTools.pick(Theme.mode, "#e2eaf5", "#182b45", "transparent")
                                         : mark_row.hovered ? UiTools.pick(Theme.mode, "#eef1f6", "#252b38", "#000000")
                                                            : "transparent"
                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Linear } }

                MouseArea {
                    id: touch
                    objectName: "touch"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        AppBridge.open_settings_popup = 0
                        AppBridge.file_menu_open = false
                        AppBridge.theme_picker_open = false
                        AppBridge.help_menu_open = false
                        AppBridge.select_mark(mark_row.mark_id)
                    }
                }

                Text {
                    id: ordinal
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    x: 4
                    y: mark_row.dense ? 5 : 4
                    width: 18
                    height: 18
                    text: ToolRules.ordinal_text(mark_row.row_index)
                    textFormat: Text.PlainText
                    font.family: Theme.font_mono
                    font.pixelSize: 12
                    font.weight: 600
                    verticalAlignment: Text.AlignVCenter
                    color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
                }

                TintedIcon {
                    id: icon
                    Accessible.role: Accessible.Graphic
                    x: 23
                    y: mark_row.dense ? 7 : 6
                    width: 14
                    height: 14
                    name: ToolRules.kind_icon(mark_row.kind)
                    color: mark_row.icon_color
                }

                Loader {
                    id: coordinates_loader
                    active: !mark_row.dense
                    x: 44
                    y: 20
                    sourceComponent: Row {
                        objectName: "coordinates"
                        readonly property alias x_value: x_value
                        readonly property alias y_value: y_value
                        width: mark_row.text_width
                        height: 16
                        spacing: 3
                        component Caption: Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            height: 16
                            textFormat: Text.PlainText
                            font.family: Theme.font_mono
                            font.pixelSize: 12
                            verticalAlignment: Text.AlignVCenter
                            color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
                        }
                        component Value: Caption {
                            font.weight: 500
                            color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
                        }
                        Caption { text: "x" }
                        Value {
                            id: x_value
                            text: ToolRules.output_coordinate(AppBridge.output_width, mark_row.row ? mark_row.row.x : 0).toFixed(0)
                        }
                        Item { width: 5; height: 16 }
                        Caption { text: "y" }
                        Value {
                            id: y_value
                            text: ToolRules.output_coordinate(AppBridge.output_height, mark_row.row ? mark_row.row.y : 0).toFixed(0)
                        }
                    }
                }

                Text {
                    id: label_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    x: 44
                    y: mark_row.dense ? 5 : 4
                    width: mark_row.text_width
                    height: 18
                    text: mark_row.label
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: mark_row.selected ? 600 : 500
                    verticalAlignment: Text.AlignVCenter
                    color: mark_row.selected ? UiTools.pick(Theme.mode, "#1f5faf", "#84b0f0", "#1aebff")
                                             : UiTools.pick(Theme.mode, "#1b2433", "#e6eaf2", "#ffffff")
                }
            }
        }
    }
}
