// One band of the desk's dotted sheet (workspace slot 0): its part of the
// desk-sized sheet of 24 px dot tiles, which starts at the desk's corner.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

Item {
    id: band_item
    objectName: "desk_dot_band"
    property Item workspace
    property rect band

    x: band.x
    y: band.y
    width: band.width
    height: band.height
    clip: true

    DotBand {
        objectName: "desk_dot_image"
        x: 0
        y: 0
        width: band_item.band.width
        height: band_item.band.height
        origin_x: -band_item.band.x
        origin_y: -band_item.band.y
        color: UiTools.pick(Theme.mode, UiTools.alpha("#1b2433", 0.10), UiTools.alpha("#ffffff", 0.07), "#00000000")
        Accessible.role: Accessible.Graphic
    }
}
