import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip
import Quillmere.Renderer

// A settings drop-down: a pill with the option in force between an icon and
// a chevron. A click opens its option list upward, with a catcher that
// closes it on a click anywhere but the free area (the side panel).
Rectangle {
    id: choice_field

    property var options: []
    property int current_index: 0
    // A Lucide icon name; empty removes the icon cell.
    property string icon: ""
    property int popup_id: 0
    property bool body_font: false
    // A window rectangle the catcher leaves free.
    property real popup_x: 0
    property real popup_y: 0
    property real popup_width: 0
    property real popup_height: 0

    // An option was chosen (reported after the list has closed).
    signal selected(int index)

    readonly property bool open: AppBridge.open_settings_popup === popup_id
    readonly property bool hovered: touch.containsMouse
    readonly property int mode: Theme.mode
    readonly property string value_text: options && current_index >= 0 && current_index < options.length
                                         ? options[current_index] : ""
    readonly property real value_text_width: value.implicitWidth
    readonly property color value_color: SlideStripRules.pick(mode, "#334155", "#e2e8f0", "#ffffff")
    readonly property bool has_icon: icon !== ""
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias value: value
    readonly property alias catcher_host: catcher_host
    readonly property alias list_host: list_host

    // A row's activation: the list closes first, then the choice is reported.
    function activate_row(index) {
        SlideStripRules.close_popup()
        choice_field.selected(index)
    }

    height: 40
    radius: 999
    color: Theme.bg
    border.width: mode === 2 && hovered ? 2 : 1
    border.color: open ? Theme.c_ring : mode === 2 && hovered ? "#f38518" : Theme.line

    MouseArea {
        id: touch
        objectName: "touch"
        x: 0
        y: 0
        width: choice_field.width
        height: 40
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: SlideStripRules.toggle_popup(choice_field.popup_id)
    }
    ButtonBase {
        id: button
        objectName: "button"
        width: choice_field.width
        height: 40
        radius: 999
        accessible_label: choice_field.value_text
        onClicked: SlideStripRules.toggle_popup(choice_field.popup_id)
    }
    // Declared, not loaded: every field of the row has its icon (and a
    // hidden icon draws nothing).
    TintedIcon {
        objectName: "icon"
        Accessible.role: Accessible.Graphic
        x: 12
        y: 12
        width: 16
        height: 16
        visible: choice_field.has_icon
        name: choice_field.icon
        color: choice_field.value_color
    }
    Text {
        id: value
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        objectName: "value"
        x: choice_field.has_icon ? 12 + 16 + 6 : 12
        y: 0
        width: Math.max(0, Math.min(implicitWidth, choice_field.width - x - 6 - 14 - 10))
        height: 40
        text: choice_field.value_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: choice_field.body_font ? Theme.font_body : Theme.font_mono
        font.pixelSize: choice_field.body_font ? 13 : 12
        font.weight: 500
        verticalAlignment: Text.AlignVCenter
        color: choice_field.value_color
    }
    TintedIcon {
        objectName: "chevron"
        Accessible.role: Accessible.Graphic
        x: choice_field.width - 10 - 14
        y: 13
        width: 14
        height: 14
        name: "chevron-down"
        color: Theme.muted
    }
    Loader {
        id: catcher_host
        objectName: "catcher_host"
        active: choice_field.open
        sourceComponent: ChoiceCatcher {
            readonly property point at: choice_field.mapToItem(null, 0, 0)
            readonly property var hole: SlideStripRules.catcher_hole(at.x, at.y, choice_field.popup_x,
                                                                     choice_field.popup_y, choice_field.popup_width,
                                                                     choice_field.popup_height)
            objectName: "catcher"
            x: -5000
            y: -5000
            anchor_left: hole.left
            anchor_top: hole.top
            anchor_right: hole.right
            anchor_bottom: hole.bottom
            onClose_request: SlideStripRules.close_popup()
        }
    }
    Loader {
        id: list_host
        objectName: "list_host"
        readonly property var geometry: SlideStripRules.list_geometry(choice_field.width, choice_field.value_text_width,
                                                                      choice_field.options ? choice_field.options.length : 0)
        x: geometry.x
        y: geometry.y
        width: geometry.width
        height: geometry.height
        active: choice_field.open
        sourceComponent: ChoiceList {
            objectName: "list"
            field: choice_field
            width: list_host.width
            height: list_host.height
        }
    }
}
