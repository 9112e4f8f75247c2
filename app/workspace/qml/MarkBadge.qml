// The numbered badge of one mark of the current slide: a blue disc in a white
// ring just above and left of the mark's box. With the select tool it answers
// the pointer: hovering highlights the mark, a click selects it.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: badge
    objectName: "mark_badge"
    property Item workspace
    property var row
    property int row_index: -1

    readonly property int mark_id: row && row.id !== undefined ? row.id : -1
    readonly property real box_x: row && row.box_x !== undefined ? Number(row.box_x) : (row ? Number(row.x) : 0)
    readonly property real box_y: row && row.box_y !== undefined ? Number(row.box_y) : (row ? Number(row.y) : 0)
    readonly property bool highlighted: mark_id === AppBridge.selected_mark || mark_id === AppBridge.hover_mark
    property real size: highlighted ? 26 : 24
    Behavior on size {
        NumberAnimation {
            duration: Theme.dur_fast
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    readonly property real slide_w: workspace ? workspace.slide_view_width : 0
    readonly property real slide_h: workspace ? workspace.slide_view_height : 0
    readonly property bool show_hit_area: AppBridge.tool === "select"
    // False where the badge layer takes the pointer for every badge.
    property bool takes_pointer: true

    x: WorkspaceRules.badge_place(box_x, slide_w, size)
    y: WorkspaceRules.badge_place(box_y, slide_h, size)
    width: size
    height: size

    BoxShadow {
        objectName: "mark_badge_shadow"
        x: 0
        y: 0
        width: badge.size
        height: badge.size
        radius: badge.size / 2
        offset_x: 0
        offset_y: 1
        blur: 3
        color: "#240f172a"
    }
    Rectangle {
        objectName: "mark_badge_outer"
        width: badge.size
        height: badge.size
        radius: badge.size / 2
        color: "#ffffff"
    }
    Rectangle {
        objectName: "mark_badge_inner"
        x: 2
        y: 2
        width: badge.size - 4
        height: badge.size - 4
        radius: (badge.size - 4) / 2
        color: badge.highlighted ? "#174a8c" : "#1f5faf"
        border.width: 1.5
        border.color: "#1f5faf"
    }
    Text {
        objectName: "mark_badge_text"
        width: badge.size
        height: badge.size
        text: WorkspaceRules.badge_text(badge.row_index)
        textFormat: Text.PlainText
        font.family: "Noto Sans Mono"
        font.pixelSize: 12
        font.weight: Font.Bold
        color: "#ffffff"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        objectName: "mark_badge_hit_slot"
        active: badge.show_hit_area && badge.takes_pointer
        sourceComponent: Component {
            MouseArea {
                objectName: "mark_badge_hit_area"
                width: badge.size
                height: badge.size
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.LeftButton
                // Acts on changes only, never on the first value.
                onContainsMouseChanged: {
                    if (containsMouse)
                        AppBridge.hover_mark = badge.mark_id
                    else if (AppBridge.hover_mark === badge.mark_id)
                        AppBridge.hover_mark = -1
                }
                onClicked: AppBridge.select_mark(badge.mark_id)
            }
        }
    }
}
