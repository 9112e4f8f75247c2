// The control bar over the slide while presenting in the main window: the
// first placed page's label, the previous arrow, the slide counter with its
// progress, the next arrow and Exit. The workspace shows and hides it
// (`controls_shown`); the bar tells it whether the pointer rests on it.
// Geometry and texts come from WorkspaceRules.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: overlay
    objectName: "presenting_overlay"

    // In: the editor workspace. Out: the pointer is over the bar.
    property var workspace: null
    readonly property bool bar_hovered: bar_hover.hovered

    readonly property bool shown: workspace ? workspace.controls_shown : false
    readonly property real workspace_width: workspace ? workspace.width : 0
    readonly property real workspace_height: workspace ? workspace.height : 0
    readonly property bool high_contrast: Theme.mode === 2

    // Bumped when the current slide's rows or the page rows change in place.
    property int rows_revision: 0
    readonly property int page_index: {
        overlay.rows_revision
        const rows = AppBridge.page_rows_a
        const count = rows ? rows.count : 0
        return WorkspaceRules.bar_page_index(count, count > 0 ? rows.value(0, "page") : -1)
    }
    readonly property bool has_page_label: WorkspaceRules.bar_has_page_label(page_index, AppBridge.pdf_page_rows.count)
    readonly property var page_row: {
        overlay.rows_revision
        return has_page_label ? AppBridge.pdf_page_rows.get(page_index) : null
    }
    readonly property string chip_text: WorkspaceRules.bar_chip_text(qsTr("TRANG PDF {}"),
                                                                     page_row ? page_row.label : "", page_index)
    readonly property string title_text: page_row ? page_row.title : ""
    readonly property real label_row_width: WorkspaceRules.bar_label_row_width(chip.implicitWidth, title.implicitWidth)
    readonly property real label_group_width: WorkspaceRules.bar_label_group_width(has_page_label, label_row_width)
    readonly property real bar_width: WorkspaceRules.bar_width(has_page_label, label_row_width)
    readonly property var cells: WorkspaceRules.bar_cells(has_page_label, label_row_width)
    readonly property string counter_text: WorkspaceRules.bar_counter_text(SlideNav.current_slide, AppBridge.slide_count)
    readonly property real progress_width: WorkspaceRules.bar_progress_width(SlideNav.current_slide, AppBridge.slide_count)

    // Shown at once in its state whenever it appears (it is made once and
    // kept hidden between presentations); later changes animate.
    property bool animate: false
    function animate_later() {
        // (the overlay may be gone again by then)
        Qt.callLater(function() { if (overlay && overlay.visible) overlay.animate = true })
    }
    Component.onCompleted: animate_later()
    onVisibleChanged: {
        animate = false
        if (visible)
            animate_later()
    }

    Connections {
        target: AppBridge.page_rows_a
        ignoreUnknownSignals: true
        function onDataChanged() { overlay.rows_revision++ }
        function onModelReset() { overlay.rows_revision++ }
    }
    Connections {
        target: AppBridge.pdf_page_rows
        ignoreUnknownSignals: true
        function onDataChanged() { overlay.rows_revision++ }
        function onModelReset() { overlay.rows_revision++ }
    }

    Item {
        id: bar_root
        objectName: "presenting_bar"
        x: WorkspaceRules.bar_x(overlay.workspace_width, overlay.bar_width)
        y: WorkspaceRules.bar_y(overlay.workspace_height, overlay.shown)
        width: overlay.bar_width
        height: 48
        opacity: overlay.shown ? 1 : 0

        Behavior on opacity {
            enabled: overlay.animate
            NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Behavior on y {
            enabled: overlay.animate
            NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        BoxShadow {
            x: 0
            y: 0
            width: overlay.bar_width
            height: 48
            radius: Theme.r_pill
            offset_x: 0
            offset_y: 8
            blur: 24
            color: UiTools.alpha("#000000", 0.45)
        }

        FilledBorderRect {
            id: bar
            objectName: "presenting_bar_body"
            x: 0
            y: 0
            width: overlay.bar_width
            height: 48
            radius: 999
            color: overlay.high_contrast ? "#000000" : UiTools.alpha("#10141c", 0.82)
            edge_width: 1
            edge_color: overlay.high_contrast ? "#ffffff" : UiTools.alpha("#ffffff", 0.12)

            // Passive: sees the pointer over the bar and over its buttons alike.
            // Off while the bar is hidden between presentations, so it lets go
            // of a hover it can no longer see end.
            HoverHandler {
                id: bar_hover
                enabled: overlay.visible
            }
            // The bar's empty parts take presses, so a click on it never reaches the slide.
            MouseArea {
                objectName: "presenting_bar_area"
                x: 0
                y: 0
                width: overlay.bar_width
                height: 48
                enabled: true
                hoverEnabled: true
            }

            Item {
                objectName: "presenting_label_group"
                x: overlay.cells[0]
                y: 0
                width: overlay.label_group_width
                height: 48
                visible: overlay.has_page_label
                clip: true

                Text {
                    id: chip
                    objectName: "presenting_page_chip"
                    x: 12
                    y: 0
                    height: 48
                    text: overlay.chip_text
                    textFormat: Text.PlainText
                    font.family: Theme.font_body
                    font.pixelSize: 12
                    font.weight: 700
                    font.letterSpacing: 0.6
                    color: "#a9c7f3"
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: title
                    objectName: "presenting_page_title"
                    x: 12 + chip.implicitWidth + 8
                    y: 0
                    width: Math.max(0, overlay.label_row_width - chip.implicitWidth - 8)
                    height: 48
                    text: overlay.title_text
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: 500
                    color: "#f4f6fa"
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                objectName: "presenting_separator_a"
                x: overlay.cells[1]
                y: 0
                width: overlay.has_page_label ? 9 : 0
                height: 48
                visible: overlay.has_page_label
                Rectangle {
                    x: 4
                    y: 14
                    width: 1
                    height: 20
                    color: overlay.high_contrast ? "#ffffff" : UiTools.alpha("#ffffff", 0.12)
                }
            }

            SlideNavArrow {
                objectName: "presenting_previous"
                x: overlay.cells[2]
                y: 0
                step: -1
                height: 48
            }

            Item {
                objectName: "presenting_counter_group"
                x: overlay.cells[3]
                y: 0
                width: 132
                height: 48
                Text {
                    objectName: "presenting_counter"
                    x: 0
                    y: 8
                    width: 132
                    height: 20
                    text: overlay.counter_text
                    textFormat: Text.PlainText
                    font.family: Theme.font_mono
                    font.pixelSize: 14
                    font.weight: 600
                    color: "#f4f6fa"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Rectangle {
                    objectName: "presenting_progress_track"
                    x: 10
                    y: 32
                    width: 112
                    height: 4
                    radius: 2
                    color: UiTools.alpha("#ffffff", 0.14)
                    Rectangle {
                        objectName: "presenting_progress_fill"
                        x: 0
                        y: 0
                        width: overlay.progress_width
                        height: 4
                        radius: 2
                        color: "#6fa0e6"
                        Behavior on width {
                            enabled: overlay.animate
                            NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                        }
                    }
                }
            }

            SlideNavArrow {
                objectName: "presenting_next"
                x: overlay.cells[4]
                y: 0
                step: 1
                height: 48
            }

            Item {
                objectName: "presenting_separator_b"
                x: overlay.cells[5]
                y: 0
                width: 9
                height: 48
                Rectangle {
                    x: 4
                    y: 14
                    width: 1
                    height: 20
                    color: overlay.high_contrast ? "#ffffff" : UiTools.alpha("#ffffff", 0.12)
                }
            }

            Item {
                objectName: "presenting_exit"
                x: overlay.cells[6]
                y: 0
                width: 112
                height: 48
                Rectangle {
                    objectName: "presenting_exit_box"
                    x: 0
                    y: 6
                    width: 112
                    height: 36
                    radius: 18
                    color: exit_area.containsMouse ? UiTools.alpha("#ffffff", 0.1) : "#00000000"
                    MouseArea {
                        id: exit_area
                        objectName: "presenting_exit_area"
                        x: 0
                        y: 0
                        width: 112
                        height: 36
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: AppBridge.set_presenting(false)
                    }
                    ShortcutChip {
                        objectName: "presenting_exit_key"
                        x: 14
                        y: 8
                        text: "Esc"
                        on_dark: true
                    }
                    Text {
                        objectName: "presenting_exit_label"
                        x: 54
                        y: 0
                        height: 36
                        text: qsTr("Thoát")
                        font.pixelSize: 13
                        font.weight: 600
                        color: "#f4f6fa"
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
