// While presenting (workspace slot 11): the next slide's page images drawn at
// 1 x 1 px and nearly invisible, so they are ready before that slide shows.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Renderer

Item {
    objectName: "canvas_backdrop"
    property Item workspace

    x: 0
    y: 0
    width: 1
    height: 1
    opacity: 0.004

    Item {
        x: 0
        y: 0
        width: 1
        height: 1
        Item {
            x: 0
            y: 0
            width: 1
            height: 1
            clip: true
            Repeater {
                objectName: "canvas_backdrop_images"
                model: AppBridge.next_slide_page_rows
                delegate: ProgramImage {
                    x: 0
                    y: 0
                    width: 1
                    height: 1
                    image: UiTools.image_of(model.image)
                }
            }
        }
    }
}
