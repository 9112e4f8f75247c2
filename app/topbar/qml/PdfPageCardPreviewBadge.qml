import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

// Corner badge of a hovered page card that hints at the page preview.
Item {
    id: badge

    width: 24
    height: 24

    // Starts at 0 with the animation, which is the opacity's only source.
    NumberAnimation on opacity {
        from: 0; to: 1; duration: 120
        easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    BoxShadow {
        width: 24
        height: 24
        radius: 12
        offset_x: 0
        offset_y: 1
        blur: 4
        color: UiTools.alpha("#000000", Theme.mode === 1 || Theme.mode === 2 ? 0.30 : 0.12)
    }

    FilledBorderRect {
        objectName: "preview_badge_disc"
        width: 24
        height: 24
        radius: 12
        edge_width: 1
        color: UiTools.pick(Theme.mode, UiTools.alpha("#ffffff", 0.92), UiTools.alpha("#0f172a", 0.78),
                           UiTools.alpha("#0f172a", 0.78))
        edge_color: UiTools.pick(Theme.mode, UiTools.alpha("#98a2b3", 0.6), UiTools.alpha("#ffffff", 0.18),
                                  UiTools.alpha("#ffffff", 0.18))
    }

    TintedIcon {
        Accessible.role: Accessible.Graphic
        x: 5
        y: 5
        width: 14
        height: 14
        name: "maximize-2"
        color: UiTools.pick(Theme.mode, "#1b2433", "#ffffff", "#ffffff")
    }
}
