import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools
import Quillmere.Renderer

// The card of the selected placed page beside its frame or the canvas: its
// PDF page number and label, the Scale / Crop switch and the action rows.
// Rows that cannot apply are not there.
Item {
    id: inspector
    objectName: "selection_inspector"

    readonly property var root_window: Window.window
    property var scene: root_window && root_window.page_tool_scene !== undefined ? root_window.page_tool_scene : ({})
    property bool appeared: false

    readonly property bool is_scale_mode: AppBridge.page_edit_mode === "scale"
    readonly property bool is_crop_mode: AppBridge.page_edit_mode === "crop"
    readonly property int page_rows: AppBridge.page_rows_a ? AppBridge.page_rows_a.count : 0
    readonly property bool cropped: FrameDragState.is_cropped
    readonly property bool hc: Theme.mode === 2
    readonly property string page_number_text: PageTools.page_number_text(FrameDragState.frame_row_page,
                                                                          AppBridge.ui_language)
    readonly property string page_label_text: PageTools.page_label(FrameDragState.frame_row_page,
                                                                   AppBridge.pdf_page_rows,
                                                                   AppBridge.pdf_page_rows ? AppBridge.pdf_page_rows.count : 0)
    readonly property Item reset_crop_row: reset_slot.item as Item
    readonly property Item bring_forward_row: forward_slot.item as Item
    readonly property Item send_backward_row: backward_slot.item as Item
    readonly property alias duplicate_row: duplicate_row
    readonly property alias delete_row: delete_row
    readonly property alias scale_button: seg_scale
    readonly property alias crop_button: seg_crop
    readonly property alias page_label_item: page_label

    x: PageTools.inspector_x(scene, appeared)
    y: PageTools.inspector_y(scene)
    width: 208
    height: PageTools.inspector_height(cropped, page_rows)
    opacity: appeared ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.dur; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    // True while x glides to its place.
    readonly property bool sliding: x_glide.running
    Behavior on x {
        NumberAnimation { id: x_glide; duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    component Segment: Item {
        id: seg
        property string key
        property bool active: false
        readonly property bool hovered: touch.containsMouse
        readonly property string label: qsTr(PageTools.label(key))
        readonly property real content_width: 16 + 6 + text.implicitWidth
        readonly property color tint: active ? Theme.c_txt : hovered ? Theme.fg
                                             : UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
        readonly property alias base: base
        readonly property alias touch: touch
        height: 32
        y: 2

        BoxShadow {
            width: seg.width
            height: 32
            radius: 16
            offset_x: 0
            offset_y: 1
            blur: 4
            color: Theme.shadow_2
            visible: seg.active && !inspector.hc
        }
        Rectangle {
            objectName: "body"
            anchors.fill: parent
            radius: 16
            color: seg.active ? Theme.bg : seg.hovered ? Theme.hover : "transparent"
            Behavior on color { ColorAnimation { duration: Theme.dur_fast } }
            border.width: seg.active ? (inspector.hc ? 2 : 1) : (seg.hovered && inspector.hc ? 2 : 0)
            border.color: seg.active ? (inspector.hc ? "#1aebff" : Theme.line) : "#f38518"
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: PageTools.run(seg.key)
        }
        ButtonBase {
            id: base
            width: seg.width
            height: 32
            radius: 16
            accessible_label: seg.label
            onClicked: PageTools.run(seg.key)
        }
        Item {
            x: (seg.width - width) / 2
            width: seg.content_width
            height: 32
            TintedIcon {
                y: 8
                width: 16
                height: 16
                name: PageTools.icon(seg.key)
                color: seg.tint
                Accessible.role: Accessible.Graphic
            }
            Text {
                id: text
                x: 22
                height: 32
                text: seg.label
                font.pixelSize: 12
                font.weight: seg.active ? 600 : 500
                font.family: Theme.font_body
                verticalAlignment: Text.AlignVCenter
                color: seg.tint
                Accessible.role: Accessible.StaticText
                Accessible.name: text.text
            }
        }
    }

    component Separator: Item {
        x: 6
        width: 196
        height: 9
        Rectangle { x: 10; y: 4; width: 176; height: 1; color: Theme.line }
    }

    BoxShadow {
        width: 208
        height: inspector.height
        radius: 20
        offset_x: 0
        offset_y: 12
        blur: 32
        color: Theme.shadow_2
        visible: !inspector.hc
    }
    Rectangle {
        id: card
        objectName: "card"
        width: 208
        height: inspector.height
        radius: 20
        color: Theme.bg
        border.width: inspector.hc ? 2 : 1
        border.color: inspector.hc ? "#ffffff" : Theme.line

        Column {
            id: cells
            objectName: "cells"
            y: 6
            spacing: 2

            Item {
                x: 6
                width: 196
                height: 22
                // Beside a three-digit page number the caption would run into
                // it in Vietnamese: it gives way by a smaller size.
                MonoLabel {
                    objectName: "selected_caption"
                    x: 12
                    width: Math.max(0, page_number.x - 4 - x)
                    height: 22
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    elide: Text.ElideRight
                    text: qsTr("ĐANG CHỌN")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MonoLabel {
                    id: page_number
                    objectName: "page_number"
                    x: 184 - implicitWidth
                    height: 22
                    text: inspector.page_number_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item {
                x: 6
                width: 196
                height: 22
                CapsLabel {
                    id: page_label
                    objectName: "page_label"
                    x: 12
                    width: 172
                    height: 22
                    text: inspector.page_label_text
                    size: 14
                    emphasised: true
                    color: Theme.fg
                    Accessible.role: Accessible.StaticText
                    Accessible.name: shown_text
                }
            }
            Item {
                x: 6
                width: 196
                height: 22
                MonoLabel {
                    x: 12
                    height: 22
                    text: qsTr("CHẾ ĐỘ")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Rectangle {
                id: mode_switch
                objectName: "mode_switch"
                readonly property var widths: PageTools.mode_segment_widths(seg_scale.content_width, seg_crop.content_width)
                x: 6
                width: 196
                height: 36
                radius: 18
                color: UiTools.pick(Theme.mode, "#eef1f6", UiTools.alpha("#ffffff", 0.08), "#000000")
                border.width: inspector.hc ? 1 : 0
                border.color: Theme.line
                Segment { id: seg_scale; objectName: "scale"; key: "scale"; active: inspector.is_scale_mode
                          x: 2; width: mode_switch.widths[0] }
                Segment { id: seg_crop; objectName: "crop"; key: "crop"; active: inspector.is_crop_mode
                          x: 4 + mode_switch.widths[0]; width: mode_switch.widths[1] }
            }
            Separator {}
            Item {
                x: 6
                width: 196
                height: 22
                MonoLabel {
                    x: 12
                    height: 22
                    text: qsTr("THAO TÁC")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Loader {
                id: reset_slot
                active: inspector.cropped
                visible: active
                sourceComponent: InspectorActionRow { objectName: "reset_crop"; key: "reset_crop" }
            }
            InspectorActionRow { id: duplicate_row; objectName: "duplicate"; key: "duplicate"; hint: "Ctrl+D" }
            Loader {
                id: forward_slot
                active: inspector.page_rows >= 2
                visible: active
                sourceComponent: InspectorActionRow { objectName: "bring_forward"; key: "bring_forward" }
            }
            Loader {
                id: backward_slot
                active: inspector.page_rows >= 2
                visible: active
                sourceComponent: InspectorActionRow { objectName: "send_backward"; key: "send_backward" }
            }
            Separator {}
            InspectorActionRow { id: delete_row; objectName: "remove"; key: "remove"; hint: "Del" }
        }
    }
}
