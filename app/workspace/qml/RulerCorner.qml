// The square where the two rulers meet (workspace slot 2).
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls

Rectangle {
    objectName: "ruler_corner"
    property Item workspace

    x: workspace.slide_view_x - 24
    y: workspace.slide_view_y - 24
    width: 24
    height: 24
    color: UiTools.pick(Theme.mode, "#f4f6fa", "#1d222d", "#000000")
    border.color: UiTools.pick(Theme.mode, "#e3e7ef", "#2b3341", "#6fc3df")
    border.width: 1
    radius: 0
}
