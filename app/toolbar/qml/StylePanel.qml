import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Toolbar
import Quillmere.Renderer

// The floating style panel: the style new marks take (colour, opacity and the
// options of the active tool or the selected mark) and the actions on the
// selected mark. It places itself at the window's right edge and grows with
// its column up to the window's limit, then scrolls.
Item {
    id: panel
    objectName: "style_panel"

    readonly property var app_window: Window.window
    readonly property var geometry: ToolRules.panel_geometry(app_window ? app_window.width : 0,
                                                             app_window ? app_window.height : 0,
                                                             AppBridge.presenting)
    readonly property real panel_width: geometry.panel_width
    readonly property real content_width: geometry.content_width
    readonly property real panel_max_height: geometry.max_height
    readonly property real panel_height: ToolRules.panel_height(panel_max_height, column.implicitHeight)

    readonly property var target: ToolRules.style_target(AppBridge.selected_mark, AppBridge.selected_mark_kind,
                                                         AppBridge.tool)
    readonly property string style_target: target.kind
    readonly property bool target_is_text: target.is_text
    readonly property bool target_is_shape: target.is_shape
    readonly property bool target_has_style: target.has_style
    readonly property string panel_title: qsTr(ToolRules.panel_title(style_target))
    readonly property string caption_text: qsTr(ToolRules.colour_caption(style_target))

    readonly property bool hex_ready: ToolRules.hex_ready(AppBridge.hex_color_text)
    readonly property bool mark_selected: AppBridge.selected_mark >= 0
    readonly property bool hex_placeholder_visible: AppBridge.hex_color_text === "" && !hex_input.activeFocus

    // The widest minimum among the present cells; a narrow window scrolls
    // sideways to it.
    readonly property real column_min_width: Math.max(palette.min_width, 84, opacity_row.min_width,
                                                      apply_label.implicitWidth + 72,
                                                      row_min(width_row), row_min(line_row), row_min(fill_row),
                                                      row_min(arrows_row), row_min(cloud_row), row_min(font_row))
    readonly property real scroll_width: ToolRules.scroll_width(content_width, column_min_width)
    readonly property bool more_below: ToolRules.more_below(scroll.contentHeight, scroll.contentY, panel_height - 20)

    readonly property var palette_colors: ["#E5484D", "#FF8A3D", "#FFB224", "#1FA67A", "#2D7FF9", "#3E63DD",
                                           "#8E4EC6", "#E54D96", "#D6409F", "#00B8D9", "#6FAF3B", "#8B5A2B",
                                           "#B0B4BA", "#6C757D", "#15171A", "#FFFFFF", "#3B2A86", "#5C4033"]

    readonly property alias scroll: scroll
    readonly property alias column: column
    readonly property alias hex_input: hex_input
    readonly property alias swatches: swatches
    readonly property Item stroke_width_row: width_row.item as Item
    readonly property Item line_style_row: line_row.item as Item
    readonly property Item fill_row: fill_row.item as Item
    readonly property Item arrow_heads_row: arrows_row.item as Item
    readonly property Item cloud_bumps_row: cloud_row.item as Item
    readonly property Item font_size_row: font_row.item as Item
    readonly property Item text_content_field: text_row.item as Item

    function row_min(loader) {
        return loader.item && loader.item.min_width !== undefined ? loader.item.min_width : 0
    }

    // Gives the keys back to the main window, when there still is one.
    function focus_main() {
        const w = Window.window
        if (w && w.focus_main_scope)
            w.focus_main_scope()
    }

    function close_by_key() {
        const w = Window.window
        if (w && w.close_style_panel)
            w.close_style_panel(true)
        else
            AppBridge.style_panel_open = false
    }

    function use_color() {
        AppBridge.hex_color_input(AppBridge.hex_color_text)
    }

    x: geometry.x
    y: geometry.y
    width: panel_width
    height: panel_height

    BoxShadow {
        objectName: "style_panel_shadow"
        x: 0
        y: 0
        width: panel.panel_width
        height: panel.panel_height
        radius: Theme.r
        offset_x: 0
        offset_y: 12
        blur: 32
        color: Theme.shadow_2
    }

    Rectangle {
        id: card
        objectName: "style_panel_card"
        x: 0
        y: 0
        width: panel.panel_width
        height: panel.panel_height
        radius: Theme.r
        color: Theme.bg
        border.width: 1
        border.color: Theme.line

        // Clicks between the controls stay on the card and give the keys back.
        MouseArea {
            objectName: "style_panel_background"
            anchors.fill: parent
            onClicked: panel.focus_main()
        }

        Flickable {
            id: scroll
            objectName: "style_panel_scroll"
            x: 10
            y: 10
            width: panel.panel_width - 20
            height: panel.panel_height - 20
            clip: true
            contentWidth: panel.scroll_width
            contentHeight: Math.max(panel.panel_height - 20, column.implicitHeight)
            flickableDirection: Flickable.AutoFlickIfNeeded
            boundsBehavior: Flickable.StopAtBounds

            MouseArea {
                width: scroll.contentWidth
                height: scroll.contentHeight
                onClicked: panel.focus_main()
            }

            Column {
                id: column
                objectName: "style_panel_column"
                x: (panel.scroll_width - panel.content_width) / 2
                y: 0
                width: panel.content_width
                spacing: 7

                // 1: header
                Item {
                    id: header
                    objectName: "style_panel_header"
                    width: panel.content_width
                    height: Math.max(26, title.implicitHeight)

                    Text {
                        id: title
                        objectName: "style_panel_title"
                        x: 0
                        y: 0
                        width: Math.max(0, panel.content_width - 32)
                        height: header.height
                        text: panel.panel_title
                        font.family: Theme.font_disp
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: Theme.fg
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Rectangle {
                        id: close_button
                        objectName: "style_panel_close"
                        x: panel.content_width - 26
                        y: 0
                        width: 26
                        height: 26
                        radius: 14
                        color: close_touch.containsMouse ? Theme.hover : "transparent"
                        readonly property alias base: close_base

                        TintedIcon {
                            x: 5
                            y: 5
                            width: 16
                            height: 16
                            name: "x"
                            color: Theme.fg
                        }
                        MouseArea {
                            id: close_touch
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: AppBridge.style_panel_open = false
                        }
                        ButtonBase {
                            id: close_base
                            width: 26
                            height: 26
                            radius: 14
                            accessible_label: qsTr("Đóng")
                            onClicked: panel.close_by_key()
                        }
                    }
                }

                // 2: colour caption
                Text {
                    objectName: "style_panel_caption"
                    width: panel.content_width
                    height: 18
                    text: panel.caption_text
                    font.family: Theme.font_mono
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.8
                    color: UiTools.pick(Theme.mode, "#5b6573", "#a8b4c6", "#d6d6dd")
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // 3: palette
                Item {
                    id: palette
                    objectName: "style_panel_palette"
                    readonly property real min_width: 6 * 28 + 5 * 7
                    width: panel.content_width
                    height: 104

                    Repeater {
                        id: swatches
                        model: panel.palette_colors
                        delegate: StylePaletteSwatch {
                            required property int index
                            required property string modelData
                            objectName: "palette_swatch_" + index
                            swatch_color: modelData
                            x: (index % 6) * 35
                            y: 2 + Math.floor(index / 6) * 36
                        }
                    }
                }

                // 4: colour entry
                Item {
                    id: hex_row
                    objectName: "hex_row"
                    width: panel.content_width
                    height: 32

                    Rectangle {
                        id: hex_box
                        objectName: "hex_box"
                        x: 0
                        y: 0
                        width: Math.max(0, panel.content_width - 84)
                        height: 32
                        radius: 14
                        color: UiTools.pick(Theme.mode, "#ffffff", "#141821", "#000000")
                        border.width: 1
                        border.color: hex_input.activeFocus ? Theme.c_ring : Theme.line
                        Behavior on border.color { ColorAnimation { duration: Theme.dur_fast } }

                        Loader {
                            objectName: "hex_placeholder_host"
                            x: 10
                            y: 0
                            active: panel.hex_placeholder_visible
                            sourceComponent: HexColorPlaceholder { width: Math.max(0, hex_box.width - 14) }
                        }

                        TextInput {
                            id: hex_input
                            objectName: "hex_input"
                            x: 10
                            y: 0
                            width: Math.max(0, hex_box.width - 14)
                            height: 32
                            clip: true
                            text: AppBridge.hex_color_text
                            font.family: Theme.font_mono
                            font.pixelSize: 12
                            color: Theme.fg
                            verticalAlignment: TextInput.AlignVCenter
                            onTextEdited: AppBridge.hex_color_text = text
                            // The accessible set-value writes `text` directly:
                            // pass it on and bind again.
                            onTextChanged: {
                                if (text !== AppBridge.hex_color_text) {
                                    AppBridge.hex_color_text = text
                                    hex_input.text = Qt.binding(() => AppBridge.hex_color_text)
                                }
                            }
                            Accessible.role: Accessible.EditableText
                        }
                    }

                    Item {
                        id: use_wrapper
                        objectName: "use_color_wrapper"
                        x: Math.max(0, panel.content_width - 76)
                        y: 0
                        width: 76
                        height: 32
                        opacity: panel.hex_ready ? 1 : 0.45
                        Behavior on opacity { NumberAnimation { duration: Theme.dur_fast } }

                        Rectangle {
                            id: use_button
                            objectName: "use_color_button"
                            readonly property bool lit: panel.hex_ready && use_touch.containsMouse
                            readonly property alias touch: use_touch
                            readonly property alias base: use_base
                            width: 76
                            height: 32
                            radius: 14
                            border.width: 1
                            color: lit ? Theme.hover : Theme.bg
                            border.color: lit ? UiTools.pick(Theme.mode, "#98a2b3", "#64748b", "#ffffff") : Theme.line
                            Behavior on color { ColorAnimation { duration: Theme.dur_fast } }
                            Behavior on border.color { ColorAnimation { duration: Theme.dur_fast } }

                            Text {
                                anchors.fill: parent
                                text: qsTr("Dùng màu")
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.fg
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            MouseArea {
                                id: use_touch
                                anchors.fill: parent
                                enabled: panel.hex_ready
                                hoverEnabled: true
                                cursorShape: panel.hex_ready ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: panel.use_color()
                            }
                            ButtonBase {
                                id: use_base
                                width: 76
                                height: 32
                                radius: 14
                                enabled: panel.hex_ready
                                accessible_label: qsTr("Dùng màu")
                                onClicked: panel.use_color()
                            }
                        }
                    }
                }

                // 5: stroke width
                Loader {
                    id: width_row
                    objectName: "row_stroke_width"
                    width: panel.content_width
                    active: panel.target.stroke_width
                    visible: active
                    sourceComponent: StepperRow { member: "width" }
                }

                // 6: opacity
                Item {
                    id: opacity_row
                    objectName: "opacity_row"
                    readonly property real min_width: 170
                    width: panel.content_width
                    height: 24

                    Text {
                        x: 0
                        y: 0
                        width: 54
                        height: 24
                        text: qsTr("Độ mờ")
                        font.pixelSize: 13
                        color: Theme.fg_soft
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    StepperButton {
                        id: opacity_minus
                        objectName: "opacity_minus"
                        x: panel.content_width - 104
                        y: 0
                        icon_name: "minus"
                        label: qsTr("Giảm độ mờ")
                        onStepped: AppBridge.stroke_opacity = ToolRules.step_down("opacity", AppBridge.stroke_opacity)
                    }
                    Text {
                        objectName: "opacity_value"
                        x: panel.content_width - 74
                        y: 0
                        width: 44
                        height: 24
                        text: ToolRules.readout("opacity", AppBridge.stroke_opacity)
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.fg
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    StepperButton {
                        id: opacity_plus
                        objectName: "opacity_plus"
                        x: panel.content_width - 24
                        y: 0
                        icon_name: "plus"
                        label: qsTr("Tăng độ mờ")
                        onStepped: AppBridge.stroke_opacity = ToolRules.step_up("opacity", AppBridge.stroke_opacity)
                    }
                }

                // 7 to 11: the other option rows
                Loader {
                    id: line_row
                    objectName: "row_line_style"
                    width: panel.content_width
                    active: panel.target.line_style
                    visible: active
                    sourceComponent: SegmentedRow { member: "line" }
                }
                Loader {
                    id: fill_row
                    objectName: "row_fill"
                    width: panel.content_width
                    active: panel.target.fill
                    visible: active
                    sourceComponent: FillRow {}
                }
                Loader {
                    id: arrows_row
                    objectName: "row_arrow_heads"
                    width: panel.content_width
                    active: panel.target.arrow_heads
                    visible: active
                    sourceComponent: SegmentedRow { member: "arrows" }
                }
                Loader {
                    id: cloud_row
                    objectName: "row_cloud_bumps"
                    width: panel.content_width
                    active: panel.target.cloud_bumps
                    visible: active
                    sourceComponent: StepperRow { member: "cloud" }
                }
                Loader {
                    id: font_row
                    objectName: "row_font_size"
                    width: panel.content_width
                    active: panel.target.font_size
                    visible: active
                    sourceComponent: StepperRow { member: "font" }
                }

                // 12: text content, 54 high, taller for a long text
                Loader {
                    id: text_row
                    objectName: "row_text_content"
                    width: panel.content_width
                    height: active && item ? item.height : 0
                    active: panel.target.text_content
                    visible: active
                    sourceComponent: TextContentField {
                        target_kind: panel.style_target
                        target_is_text: panel.target_is_text
                    }
                }

                // 13: actions on the selected mark
                Item {
                    id: action_row
                    objectName: "action_row"
                    width: panel.content_width
                    height: 34

                    Rectangle {
                        id: apply_button
                        objectName: "apply_button"
                        readonly property alias base: apply_base
                        x: 0
                        y: 0
                        width: Math.max(0, panel.content_width - 72)
                        height: 34
                        radius: 14
                        color: panel.mark_selected ? UiTools.pick(Theme.mode, "#1f5faf", "#1f5faf", "#000000") : Theme.hover
                        border.width: Theme.mode === 2 ? 2 : 0
                        border.color: Theme.c_txt

                        Text {
                            id: apply_label
                            objectName: "apply_label"
                            anchors.fill: parent
                            text: qsTr("Áp dụng")
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: panel.mark_selected ? UiTools.pick(Theme.mode, "#ffffff", "#ffffff", Theme.c_txt)
                                                       : Theme.muted
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: panel.mark_selected ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: {
                                const id = AppBridge.selected_mark
                                panel.focus_main()
                                if (id >= 0)
                                    AppBridge.apply_text_style(id)
                            }
                        }
                        ButtonBase {
                            id: apply_base
                            width: apply_button.width
                            height: 34
                            radius: 14
                            enabled: panel.mark_selected
                            accessible_label: qsTr("Áp dụng")
                            onClicked: {
                                const id = AppBridge.selected_mark
                                panel.focus_main()
                                AppBridge.apply_text_style(id)
                            }
                        }
                    }

                    MarkActionButton {
                        id: duplicate_button
                        objectName: "duplicate_button"
                        x: panel.content_width - 66
                        icon_name: "copy"
                        icon_color: Theme.fg
                        label: qsTr("Nhân đôi")
                        onActivated: {
                            const id = AppBridge.selected_mark
                            panel.focus_main()
                            AppBridge.duplicate_mark(id)
                        }
                    }
                    MarkActionButton {
                        id: delete_button
                        objectName: "delete_button"
                        x: panel.content_width - 30
                        icon_name: "trash-2"
                        icon_color: Theme.danger
                        label: qsTr("Xoá")
                        onActivated: {
                            const id = AppBridge.selected_mark
                            panel.focus_main()
                            AppBridge.delete_mark(id)
                        }
                    }
                }
            }
        }

        // More below: a fading band with a chevron over the bottom edge, drawn
        // inside the card's rounded corners.
        Item {
            id: band
            objectName: "more_below_band"
            x: 0
            y: panel.panel_height - 34
            width: panel.panel_width
            height: 34
            visible: panel.more_below

            Rectangle {
                objectName: "more_below_strip"
                x: 1
                y: 0
                width: band.width - 2
                height: 33
                radius: Theme.r - 1
                gradient: Gradient {
                    GradientStop { position: 0; color: UiTools.alpha(Theme.bg, 0) }
                    GradientStop { position: 0.7; color: Theme.bg }
                    GradientStop { position: 1; color: Theme.bg }
                }
            }
            TintedIcon {
                objectName: "more_below_chevron"
                x: (panel.panel_width - 14) / 2
                y: 18
                width: 14
                height: 14
                name: "chevron-down"
                color: Theme.muted
            }
        }
    }
}
