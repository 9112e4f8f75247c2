import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip

// The band under the editor: the heading, the slide strip (cards, the Add
// slide tile, the drop marker) and the settings row (output size and
// transition fields, the pan row, the Present button), with the fades over
// the strip's ends. 64 px high; 0 and hidden while presenting.
Rectangle {
    id: panel
    objectName: "presentation_settings_panel"

    // Bound by the main window: its width, and the side panel's rectangle in
    // window coordinates, which the fields' catchers leave free.
    property real window_width: width
    property real popup_x: 0
    property real popup_y: 0
    property real popup_width: 0
    property real popup_height: 0

    readonly property int mode: Theme.mode
    readonly property int rows: AppBridge.slide_page_counts ? AppBridge.slide_page_counts.count : 0
    // Bumped when the per-slide models change in place, so the bindings that
    // read single rows follow them.
    property int page_counts_revision: 0
    property int mark_counts_revision: 0
    readonly property int current_slide_page_count: {
        panel.page_counts_revision
        return SlideStripRules.current_slide_page_count(AppBridge.slide_page_counts, SlideNav.current_slide,
                                                        AppBridge.slide_page_count_fallback)
    }
    readonly property bool nothing_to_present: SlideStripRules.nothing_to_present(current_slide_page_count, rows, mode)
    readonly property bool wide: SlideStripRules.wide(window_width)
    readonly property bool size_caption_shown: SlideStripRules.wide(window_width)
    readonly property bool transition_caption_shown: SlideStripRules.wide(window_width)

    // Layout.
    readonly property real heading_width: heading.implicitWidth
    readonly property real strip_width_estimate: SlideStripRules.strip_width_estimate(window_width, heading_width,
                                                                                       settings_layout.width)
    readonly property real strip_x: 24 + heading_width + 12
    readonly property real strip_width: Math.max(0, strip_width_estimate)
    readonly property int strip_mode: SlideStripRules.strip_mode(strip_width_estimate, rows)
    readonly property real pitch: SlideStripRules.pitch(strip_mode)
    readonly property real content_width: SlideStripRules.viewport_width(strip_width, rows, strip_mode)
    // The strip's viewport x: 0, or negative when scrolled toward the end.
    property real strip_vx: 0
    // The card holding a left press keeps its slot until release or cancel.
    property int pressed_slide: -1

    readonly property bool marker_shown: AppBridge.slide_drag_index >= 0
    readonly property bool start_fade_shown: SlideStripRules.start_fade(strip_vx)
    readonly property bool end_fade_shown: SlideStripRules.end_fade(strip_vx, strip_width, content_width)

    readonly property alias heading: heading
    readonly property alias strip: strip
    readonly property alias strip_area: strip_area
    readonly property alias strip_content: strip_content
    readonly property alias card_window: card_window
    readonly property alias cards: cards
    readonly property alias add_tile: add_tile
    readonly property alias marker_host: marker_host
    readonly property alias settings_row: settings_row
    readonly property alias size_caption_host: size_caption_host
    readonly property alias transition_caption_host: transition_caption_host
    readonly property alias size_field: size_field
    readonly property alias transition_field: transition_field
    readonly property alias pan_row: pan_row
    readonly property alias present_button: present_button
    readonly property alias start_fade_host: start_fade
    readonly property alias end_fade_host: end_fade

    // The card showing slide `index`, or null while it is out of view.
    function card_of(index) {
        const slot = card_window.slot_of(index)
        return slot < 0 ? null : cards.itemAt(slot)
    }

    function keep_current_in_view() {
        strip_vx = SlideStripRules.reveal(strip_vx, strip_width, content_width, SlideNav.current_slide, strip_mode)
    }
    // After the change has settled (a new slide's row, the layout's widths),
    // and never from inside the bindings that read the offset.
    function keep_current_in_view_later() { Qt.callLater(panel.keep_current_in_view) }

    onRowsChanged: keep_current_in_view_later()
    onStrip_width_estimateChanged: keep_current_in_view_later()
    Connections {
        target: SlideNav
        function onCurrent_slideChanged() { panel.keep_current_in_view_later() }
    }
    Connections {
        target: AppBridge.slide_page_counts
        function onDataChanged() { panel.page_counts_revision++ }
        function onModelReset() { panel.page_counts_revision++ }
    }
    Connections {
        target: AppBridge.slide_mark_counts
        function onDataChanged() { panel.mark_counts_revision++ }
        function onModelReset() { panel.mark_counts_revision++ }
        function onRowsInserted() { panel.mark_counts_revision++ }
        function onRowsRemoved() { panel.mark_counts_revision++ }
    }

    height: AppBridge.presenting ? 0 : 64
    visible: !AppBridge.presenting
    color: Theme.panel

    SettingsRowLayout {
        id: settings_layout
        wide: panel.wide
        size_label_width: size_caption_host.item ? size_caption_host.item.label_width : 0
        transition_label_width: transition_caption_host.item ? transition_caption_host.item.label_width : 0
        present_text_width: present_button.text_width
    }

    Rectangle {
        objectName: "divider"
        x: 0
        y: 0
        width: panel.window_width
        height: 1
        color: Theme.line
    }

    MonoLabel {
        id: heading
        objectName: "heading"
        x: 24
        y: 12
        height: 40
        text: qsTr("TRANG")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        id: strip
        objectName: "strip"
        x: panel.strip_x
        y: 12
        width: panel.strip_width
        height: 40
        clip: true

        MouseArea {
            id: strip_area
            objectName: "strip_area"
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const r = SlideStripRules.wheel(panel.strip_vx, wheel.pixelDelta.x, wheel.pixelDelta.y,
                                                wheel.angleDelta.x, wheel.angleDelta.y, panel.strip_width,
                                                panel.content_width)
                wheel.accepted = r.accepted
                if (r.accepted)
                    panel.strip_vx = r.vx
            }

            Item {
                id: strip_content
                objectName: "strip_content"
                x: panel.strip_vx
                y: 0
                width: panel.content_width
                height: 40

                // Cards exist only for the slides in view and a few on each side.
                PageStripWindow {
                    id: card_window
                    source: AppBridge.slide_page_counts
                    view_left: -panel.strip_vx
                    target_left: -panel.strip_vx
                    view_width: panel.strip_width
                    lead: 0
                    caption_overhang: 0
                    card_width: SlideStripRules.card_width(panel.strip_mode)
                    pitch: panel.pitch
                    held_page: panel.pressed_slide
                }

                Repeater {
                    id: cards
                    model: card_window
                    delegate: SlideCard {
                        required property int strip_page
                        required property var value
                        objectName: "slide_card"
                        slide_index: strip_page
                        placed_page_count: value === undefined ? 0 : value
                        strip_mode: panel.strip_mode
                        mark_counts_revision: panel.mark_counts_revision
                        onPressed_changed_to: (down) => { panel.pressed_slide = down ? slide_index : -1 }
                    }
                }

                AddSlideTile {
                    id: add_tile
                    objectName: "add_slide_tile"
                    x: panel.rows * panel.pitch
                    y: 0
                }

                Loader {
                    id: marker_host
                    objectName: "marker_host"
                    active: panel.marker_shown
                    sourceComponent: SlideDropMarker {
                        objectName: "drop_marker"
                        strip_mode: panel.strip_mode
                    }
                }
            }
        }
    }

    Item {
        id: settings_row
        objectName: "settings_row"
        x: panel.strip_x + panel.strip_width + 12
        y: 12
        width: settings_layout.width
        height: 40

        Loader {
            id: size_caption_host
            objectName: "size_caption_host"
            x: settings_layout.size_caption_x
            active: panel.size_caption_shown
            sourceComponent: SettingsCaption {
                objectName: "size_caption"
                text: qsTr("KHỔ")
            }
        }
        ChoiceField {
            id: size_field
            objectName: "size_field"
            x: settings_layout.size_field_x
            width: 214
            options: SlideStripRules.size_options(qsTr("{} × {} · tuỳ"), qsTr("Tự chọn…"), AppBridge.output_width,
                                                  AppBridge.output_height)
            current_index: SlideStripRules.size_index(AppBridge.output_width, AppBridge.output_height)
            icon: "rectangle-horizontal"
            popup_id: 2
            popup_x: panel.popup_x
            popup_y: panel.popup_y
            popup_width: panel.popup_width
            popup_height: panel.popup_height
            onSelected: (index) => SlideStripRules.choose_size(index,
                                                               UiTools.component_url("CustomResolutionDialog").toString() !== "")
        }
        Loader {
            id: transition_caption_host
            objectName: "transition_caption_host"
            x: settings_layout.transition_caption_x
            active: panel.transition_caption_shown
            sourceComponent: SettingsCaption {
                objectName: "transition_caption"
                text: qsTr("CHUYỂN CẢNH")
            }
        }
        ChoiceField {
            id: transition_field
            objectName: "transition_field"
            x: settings_layout.transition_field_x
            width: 138
            options: [qsTr("Trượt"), qsTr("Thu phóng"), qsTr("Mờ dần"), qsTr("Khối 3D")]
            current_index: SlideStripRules.transition_index(AppBridge.transition)
            icon: "film"
            popup_id: 1
            body_font: true
            popup_x: panel.popup_x
            popup_y: panel.popup_y
            popup_width: panel.popup_width
            popup_height: panel.popup_height
            onSelected: (index) => SlideStripRules.choose_transition(index)
        }
        PanRow {
            id: pan_row
            objectName: "pan_row"
            x: settings_layout.pan_x
        }
        PresentButton {
            id: present_button
            objectName: "present_button"
            x: settings_layout.present_x
            width: settings_layout.present_width
            nothing_to_present: panel.nothing_to_present
        }
    }

    Loader {
        id: start_fade
        objectName: "start_fade"
        x: panel.strip_x
        y: 12
        active: panel.start_fade_shown
        sourceComponent: StripEdge { at_end: false }
    }
    Loader {
        id: end_fade
        objectName: "end_fade"
        x: panel.strip_x + panel.strip_width - 32
        y: 12
        active: panel.end_fade_shown
        sourceComponent: StripEdge { at_end: true }
    }
}
