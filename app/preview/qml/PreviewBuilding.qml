// What the preview shows while it has no picture of the page: a faint drawing
// of a page with a shimmer sweeping across it, and a notice with a sliding
// progress block. Both move with one clock for the whole window, read every
// frame only while this exists.
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Preview

Item {
    id: building
    objectName: "preview_building_root"

    property real page_x: 0
    property real page_y: 0
    property real page_width: 0
    property real page_height: 0
    // The window's animation clock, in ms.
    property real t: PreviewRules.clock_ms()
    readonly property alias frames: frames
    readonly property alias band: band
    readonly property alias block: block

    FrameAnimation {
        id: frames
        running: true
        onTriggered: building.t = PreviewRules.clock_ms()
    }

    // The indicator, the size of the page sheet.
    Item {
        id: indicator
        objectName: "preview_building_indicator"
        x: building.page_x
        y: building.page_y
        width: building.page_width
        height: building.page_height

        Item {
            width: building.page_width
            height: building.page_height
            clip: true

            Repeater {
                model: 7
                Rectangle {
                    required property int index
                    x: building.page_width * (index + 1) / 8
                    width: 1
                    height: building.page_height
                    color: "#0d1b2433"
                }
            }
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    y: building.page_height * (index + 1) / 6
                    width: building.page_width
                    height: 1
                    color: "#0d1b2433"
                }
            }
            Rectangle {
                x: 0.04 * building.page_width
                y: 0.05 * building.page_height
                width: 0.92 * building.page_width
                height: 0.90 * building.page_height
                color: "transparent"
                border.width: 1
                border.color: "#291b2433"
            }
            Rectangle {
                x: 0.70 * building.page_width
                y: 0.82 * building.page_height
                width: 0.26 * building.page_width
                height: 0.13 * building.page_height
                color: "transparent"
                border.width: 1
                border.color: "#291b2433"
                Rectangle {
                    y: 0.13 * building.page_height * 0.5
                    width: 0.26 * building.page_width
                    height: 1
                    color: "#191b2433"
                }
            }
            Rectangle {
                id: band
                x: PreviewRules.shimmer_x(building.t, building.page_width)
                width: 0.25 * building.page_width
                height: building.page_height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#00ffffff" }
                    GradientStop { position: 0.5; color: "#d9ffffff" }
                    GradientStop { position: 1; color: "#00ffffff" }
                }
            }
        }
    }

    // The notice, centred on the sheet and cut only by the viewport.
    Item {
        id: notice
        objectName: "preview_building_notice"
        x: building.page_x + (building.page_width - 220) / 2
        y: building.page_y + (building.page_height - 64) / 2
        width: 220
        height: 64

        MonoLabel {
            width: 220
            height: 20
            text: qsTr("ĐANG DỰNG TRANG PDF")
            color: "#5b6573"
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            x: 30
            y: 32
            width: 160
            height: 4
            radius: 2
            color: "#191b2433"
            Item {
                width: 160
                height: 4
                clip: true
                Rectangle {
                    id: block
                    x: PreviewRules.progress_block_x(building.t)
                    width: 80
                    height: 4
                    radius: 2
                    color: "#1f5faf"
                }
            }
        }
        Text {
            y: 44
            width: 220
            height: 20
            text: qsTr("Trang lớn cần vài giây")
            font.family: Theme.font_body
            font.pixelSize: 13
            color: "#667085"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
