// The state card over an empty slide (workspace slot 25): a dot grid, the
// safe-area corners and label, and a white dashed card in the middle that
// says what state the document is in (opening, password, failed, none, or
// open with nothing on this slide) with a picture, title, hint, the three work
// steps and the start buttons. It fades in each time it is created and goes at
// once. Colours are fixed: the card lies on the white slide in every theme.
// Arithmetic and the status classes come from the WorkspaceRules singleton.
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Quillmere.Bridge
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: state_host
    objectName: "canvas_states_host"

    // Set by the workspace when it loads the state_host.
    property Item workspace: null
    property bool entered: false
    // The fade flag: turned on as soon as the host exists.
    property bool appeared: false

    readonly property real slide_view_width: workspace ? workspace.slide_view_width : 0
    readonly property real slide_view_height: workspace ? workspace.slide_view_height : 0
    readonly property string status: AppBridge.file_status
    readonly property int page_rows: AppBridge.pdf_page_rows ? AppBridge.pdf_page_rows.count : 0
    readonly property int state_class: WorkspaceRules.state_class(status)

    // The column's width and place across never depend on its height.
    readonly property var across: WorkspaceRules.card_geometry(slide_view_width, slide_view_height, 0)
    readonly property real content_width: across.content_width
    readonly property real content_x: across.content_x
    readonly property real title_size: across.title_size
    readonly property real content_height: column.implicitHeight
    readonly property var geometry: WorkspaceRules.card_geometry(slide_view_width, slide_view_height, content_height)
    readonly property real content_y: geometry.content_y
    readonly property real card_x: geometry.card_x
    readonly property real card_y: geometry.card_y
    readonly property real card_width: geometry.card_width
    readonly property real card_height: geometry.card_height
    readonly property int dash_count_x: geometry.dash_count_x
    readonly property int dash_count_y: geometry.dash_count_y
    readonly property real dash_step_x: geometry.dash_step_x
    readonly property real dash_step_y: geometry.dash_step_y
    readonly property var shown: WorkspaceRules.card_children(status, slide_view_height, page_rows, card_y)

    readonly property alias title: title
    readonly property alias column: column
    readonly property alias card: card

    x: 0
    y: 0
    width: slide_view_width
    height: slide_view_height
    opacity: appeared ? 1 : 0
    // One group while fading, so the card does not show the dots through it.
    layer.enabled: opacity > 0 && opacity < 1

    Behavior on opacity {
        NumberAnimation {
            duration: 320
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    onEnteredChanged: if (entered) appeared = true
    Component.onCompleted: {
        appeared = true
        fit_dashes()
    }

    // The dash rows grow and shrink at their ends, so the dashes that stay
    // keep their instances when the card changes size.
    ListModel { id: dashes_x }
    ListModel { id: dashes_y }
    function fit(model, count) {
        while (model.count < count)
            model.append({ "dash": model.count })
        if (model.count > count)
            model.remove(count, model.count - count)
    }
    function fit_dashes() {
        fit(dashes_x, dash_count_x)
        fit(dashes_y, dash_count_y)
    }
    onDash_count_xChanged: fit(dashes_x, dash_count_x)
    onDash_count_yChanged: fit(dashes_y, dash_count_y)

    DotBand {
        objectName: "states_dot_grid"
        x: 0
        y: 0
        width: state_host.slide_view_width
        height: state_host.slide_view_height
        // The tile grid is centred on the slide.
        origin_x: (state_host.slide_view_width - 24) / 2
        origin_y: (state_host.slide_view_height - 24) / 2
        color: "#5798a2b3"
        Accessible.role: Accessible.Graphic
    }

    Repeater {
        objectName: "safe_area_corners"
        model: WorkspaceRules.line_pair_rows()
        delegate: LinePair {
            required property var modelData
            objectName: "safe_area_corner"
            workspace: state_host.workspace
            row: modelData
        }
    }

    Loader {
        objectName: "safe_area_label_slot"
        active: state_host.shown.safe_label
        sourceComponent: Component { SafeAreaLabel { host: state_host } }
    }

    BoxShadow {
        objectName: "card_shadow"
        x: state_host.card_x
        y: state_host.card_y
        width: state_host.card_width
        height: state_host.card_height
        radius: 20
        offset_x: 0
        offset_y: 6
        blur: 24
        spread: 0
        color: "#120f1e3c"
    }

    Rectangle {
        id: card
        objectName: "state_card"
        x: state_host.card_x
        y: state_host.card_y
        width: state_host.card_width
        height: state_host.card_height
        radius: 20
        color: "#ffffff"

        Repeater {
            objectName: "card_dashes_top"
            model: dashes_x
            delegate: CardDashTop { host: state_host }
        }
        Repeater {
            objectName: "card_dashes_bottom"
            model: dashes_x
            delegate: CardDashBottom { host: state_host }
        }
        Repeater {
            objectName: "card_dashes_left"
            model: dashes_y
            delegate: CardDashLeft { host: state_host }
        }
        Repeater {
            objectName: "card_dashes_right"
            model: dashes_y
            delegate: CardDashRight { host: state_host }
        }

        // Quarter circles in 20 px boxes, inset by half the stroke, that
        // trace the card's rounded corners and meet the dashed edges.
        component CornerArc: Shape {
            property real from_x
            property real from_y
            property real to_x
            property real to_y
            width: 20
            height: 20
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: "#571f5faf"
                strokeWidth: 1.5
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                startX: from_x
                startY: from_y
                PathArc {
                    x: to_x
                    y: to_y
                    radiusX: 20
                    radiusY: 20
                    direction: PathArc.Clockwise
                }
            }
        }
        CornerArc {
            objectName: "corner_arc_top_left"
            x: 0.75; y: 0.75
            from_x: 0; from_y: 20; to_x: 20; to_y: 0
        }
        CornerArc {
            objectName: "corner_arc_top_right"
            x: state_host.card_width - 20.75; y: 0.75
            from_x: 0; from_y: 0; to_x: 20; to_y: 20
        }
        CornerArc {
            objectName: "corner_arc_bottom_right"
            x: state_host.card_width - 20.75; y: state_host.card_height - 20.75
            from_x: 20; from_y: 0; to_x: 0; to_y: 20
        }
        CornerArc {
            objectName: "corner_arc_bottom_left"
            x: 0.75; y: state_host.card_height - 20.75
            from_x: 20; from_y: 20; to_x: 0; to_y: 0
        }
    }

    // One row of the content column: present only while `active`, and then
    // exactly as high as what it holds (absent rows take no room).
    component Slot: Loader {
        visible: active
        Layout.preferredWidth: Math.max(state_host.content_width, 0)
        Layout.minimumHeight: item ? item.implicitHeight : 0
        Layout.maximumHeight: item ? item.implicitHeight : 0
        Layout.preferredHeight: item ? item.implicitHeight : 0
    }
    component Gap: Item {
        implicitWidth: 0
    }

    ColumnLayout {
        id: column
        objectName: "content_column"
        x: state_host.content_x
        y: state_host.content_y
        width: Math.max(state_host.content_width, 0)
        spacing: 0

        Slot {
            objectName: "state_icon_slot"
            active: state_host.shown.icon
            sourceComponent: Component { StateIconHost { host: state_host } }
        }
        Slot {
            objectName: "state_gap_a"
            active: state_host.shown.icon
            sourceComponent: Component { Gap { implicitHeight: 20 } }
        }
        Text {
            id: title
            objectName: "state_title"
            Layout.preferredWidth: Math.max(state_host.content_width, 0)
            text: [qsTr("Đang mở trang PDF…"), qsTr("Tệp đặt mật khẩu"), qsTr("Không mở được tệp này"),
                   qsTr("Mở một tệp PDF để bắt đầu"),
                   qsTr("Kéo trang PDF vào đây để dựng trang trình chiếu")][state_host.state_class]
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
            font.family: "Baloo 2"
            font.weight: 700
            font.pixelSize: state_host.title_size
            color: "#1b2433"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Slot {
            objectName: "state_gap_b"
            active: state_host.shown.hint
            sourceComponent: Component { Gap { implicitHeight: 6 } }
        }
        Slot {
            objectName: "state_hint_slot"
            active: state_host.shown.hint
            sourceComponent: Component { StateHint { host: state_host } }
        }
        Slot {
            objectName: "state_gap_c"
            active: state_host.shown.mode_switch
            sourceComponent: Component { Gap { implicitHeight: 28 } }
        }
        Slot {
            objectName: "mode_switch_slot"
            active: state_host.shown.mode_switch
            sourceComponent: Component { ModeSwitch { host: state_host } }
        }
        Slot {
            objectName: "start_gap_a"
            active: state_host.shown.open_button
            sourceComponent: Component { Gap { implicitHeight: WorkspaceRules.card_open_gap(state_host.slide_view_height) } }
        }
        Slot {
            objectName: "start_button_slot"
            active: state_host.shown.open_button
            sourceComponent: Component { StartButton { host: state_host } }
        }
        Slot {
            objectName: "start_gap_b"
            active: state_host.shown.first_page
            sourceComponent: Component {
                Gap { implicitHeight: WorkspaceRules.card_first_page_gap(state_host.slide_view_height) }
            }
        }
        Slot {
            objectName: "start_primary_slot"
            active: state_host.shown.first_page
            sourceComponent: Component { StartPrimaryButton { host: state_host } }
            // The button starts transparent and fades in once it exists.
            onLoaded: item.shown = true
        }
    }
}
