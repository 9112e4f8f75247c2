import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.TopBar

// One slide's segment of the current-slide card's progress row.
Rectangle {
    property int segment_index: 0
    property int slide_count: 1
    property int current_slide: 0
    property int current_page_count: 0
    readonly property int state_kind: TopBar.segment_state(segment_index, current_slide, current_page_count)

    x: TopBar.segment_x(segment_index, slide_count)
    y: 0
    width: TopBar.segment_width(slide_count)
    height: 4
    radius: 2
    border.width: 0
    visible: width > 0
    color: state_kind === 0 ? "#1f5faf"
         : state_kind === 1 ? UiTools.pick(Theme.mode, "#98a2b3", "#64748b", "#ffffff")
         : UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
    Behavior on color {
        ColorAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
}
