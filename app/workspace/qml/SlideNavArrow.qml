// A round arrow of the presenting bar: one slide back (step -1) or forward
// (step +1), shown dimmed and inert at either end of the deck.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: arrow
    objectName: "slide_nav_arrow"
    property int step: 1
    readonly property bool enabled_arrow: step < 0 ? SlideNav.current_slide > 0
                                                   : SlideNav.current_slide < AppBridge.slide_count - 1
    readonly property alias hovered: touch.containsMouse

    width: 36
    height: 48

    Rectangle {
        objectName: "slide_nav_arrow_circle"
        x: 0
        y: (arrow.height - 36) / 2
        width: 36
        height: 36
        radius: 18
        border.width: 0
        color: touch.containsMouse && arrow.enabled_arrow ? UiTools.alpha("#ffffff", 0.1) : "#00000000"

        MouseArea {
            id: touch
            objectName: "slide_nav_arrow_area"
            x: 0
            y: 0
            width: 36
            height: 36
            enabled: true
            hoverEnabled: true
            cursorShape: arrow.enabled_arrow ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            onClicked: {
                if (!arrow.enabled_arrow)
                    return
                SlideNav.slide_nav_go_to(WorkspaceRules.slide_target(SlideNav.current_slide, arrow.step), arrow.step)
            }
        }
        TintedIcon {
            objectName: "slide_nav_arrow_icon"
            x: 8
            y: 8
            width: 20
            height: 20
            name: arrow.step < 0 ? "chevron-left" : "chevron-right"
            color: arrow.enabled_arrow ? "#f4f6fa" : UiTools.alpha("#f4f6fa", 0.4)
            Accessible.role: Accessible.Graphic
        }
    }
}
