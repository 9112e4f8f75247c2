// One card of the page fan: a page's thumbnail in a white bordered card,
// turned about its centre. A card whose page the PDF lacks stays hidden
// (clipped to its empty root), but exists as long as the fan does.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: card
    objectName: "empty_art_card"
    required property var modelData
    required property int index

    readonly property int page: modelData.page
    readonly property int page_rows: AppBridge.pdf_page_rows ? AppBridge.pdf_page_rows.count : 0
    readonly property bool shown: WorkspaceRules.fan_card_shown(page_rows, page)
    readonly property int source_row: WorkspaceRules.fan_card_row(page_rows, page)
    // Bumped when the rows' contents change, so the thumbnail is read again.
    property int revision: 0
    readonly property var thumbnail_image: {
        card.revision
        // An empty image while the row or its thumbnail is missing.
        return UiTools.image_of(page_rows > 0 ? AppBridge.pdf_page_rows.value(source_row, "image") : undefined)
    }
    readonly property alias face: face
    readonly property alias thumbnail: thumbnail
    readonly property alias turn: turn

    x: 52 + modelData.offset
    y: page === 0 ? 3 : 8
    width: 0
    height: 0
    clip: !shown

    Connections {
        target: AppBridge.pdf_page_rows
        function onDataChanged() { card.revision++ }
        function onModelReset() { card.revision++ }
        function onRowsInserted() { card.revision++ }
        function onRowsRemoved() { card.revision++ }
    }

    Item {
        id: turn
        x: 0
        y: 0
        width: 96
        height: 62
        // About (48, 31), the card's centre; clockwise for positive angles.
        rotation: card.modelData.rotation

        BoxShadow {
            width: 96
            height: 62
            radius: 8
            offset_x: 0
            offset_y: 4
            blur: 10
            spread: 0
            color: "#290f1e3c"
        }
        Rectangle {
            id: face
            width: 96
            height: 62
            radius: 8
            color: "#ffffff"
            border.width: 1
            border.color: "#c9d3e2"

            Item {
                x: 2
                y: 2
                width: 92
                height: 58
                clip: true

                ProgramImage {
                    id: thumbnail
                    objectName: "fan_thumbnail"
                    width: 92
                    height: 58
                    fill_mode: 2  // cover: fill and crop
                    image: card.thumbnail_image
                    Accessible.role: Accessible.Graphic
                }
                // Rounds the frame's corners (radius 6) over the white card.
                CornerMask {
                    width: 92
                    height: 58
                    radius: 6
                    color: "#ffffff"
                }
            }
        }
    }
}
