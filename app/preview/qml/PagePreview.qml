// The page preview (layer 1): one page of the current PDF source large over a
// dimmed window, zoomed with the wheel and the header's buttons, moved by
// dragging, re-rendered sharper once the user is still, and added to the
// slide. Built anew at every opening from the bridge's state; the zoom, the
// pan and the images live in the bridge.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Preview
import Quillmere.Renderer

Item {
    id: preview
    objectName: "page_preview"

    readonly property var root_window: Window.window
    readonly property real window_width: root_window ? root_window.width : 0
    readonly property real window_height: root_window ? root_window.height : 0

    readonly property real card_width: PreviewRules.card_width(window_width)
    readonly property real card_height: window_height - 80
    readonly property real viewport_height: PreviewRules.viewport_height(window_height)
    readonly property var page: PreviewRules.page_rect(card_width, viewport_height, AppBridge.page_aspect,
                                                       AppBridge.preview_zoom, AppBridge.preview_pan_x,
                                                       AppBridge.preview_pan_y)
    readonly property real page_x: page.x
    readonly property real page_y: page.y
    readonly property real page_width: page.width
    readonly property real page_height: page.height

    readonly property bool fit_enabled: PreviewRules.fit_enabled(AppBridge.preview_zoom, AppBridge.preview_pan_x,
                                                                 AppBridge.preview_pan_y)
    readonly property string fit_label: qsTr("Vừa khung")
    readonly property string add_label: qsTr("Thêm vào trang")
    readonly property bool has_thumbnail: UiTools.image_width(AppBridge.preview_image) > 0
    readonly property bool has_region: UiTools.image_width(AppBridge.preview_region_image) > 0
    readonly property var header: PreviewRules.header_row(card_width, caption.implicitWidth, fit_button.width,
                                                          add_button.width)

    readonly property alias backdrop_area: backdrop_area
    readonly property alias card: card
    readonly property alias caption: caption
    readonly property alias page_label: page_label
    readonly property alias zoom_readout: zoom_readout
    readonly property alias zoom_out_button: zoom_out_button
    readonly property alias zoom_in_button: zoom_in_button
    readonly property alias fit_button: fit_button
    readonly property alias add_button: add_button
    readonly property alias close_button: close_button
    readonly property alias viewport: viewport
    readonly property alias viewport_area: viewport_area
    readonly property alias page_image: page_image
    readonly property alias region_loader: region_loader
    readonly property alias building_loader: building_loader
    readonly property alias hints: hints

    x: 0
    y: 0
    width: window_width
    height: window_height

    // The sizes the render policy reads: at creation and on every change; a
    // change alone asks for no render.
    Component.onCompleted: {
        AppBridge.preview_page_width = page_width
        AppBridge.preview_view_width = card_width
        AppBridge.preview_view_height = viewport_height
    }
    onPage_widthChanged: AppBridge.preview_page_width = page_width
    onCard_widthChanged: AppBridge.preview_view_width = card_width
    onViewport_heightChanged: AppBridge.preview_view_height = viewport_height

    Rectangle {
        id: scrim
        objectName: "preview_scrim"
        width: preview.width
        height: preview.height
        color: Theme.scrim

        MouseArea {
            id: backdrop_area
            width: preview.width
            height: preview.height
            onClicked: PreviewRules.close_preview()
            // A wheel over the scrim or the header ends here: it scrolled the
            // strip hidden beneath.
            onWheel: wheel => wheel.accepted = true
        }

        BoxShadow {
            x: card.x
            y: card.y
            width: card.width
            height: card.height
            radius: Theme.r
            offset_x: 0
            offset_y: 8
            blur: 22
            spread: 0
            color: Theme.c_glow
        }

        Rectangle {
            id: card
            objectName: "preview_card"
            x: (preview.width - preview.card_width) / 2
            y: 40
            width: preview.card_width
            height: preview.card_height
            color: Theme.bg
            border.width: 1
            border.color: Theme.line
            radius: 20

            Item {
                id: card_clip
                width: preview.card_width
                height: preview.card_height
                clip: true

                // ---- header
                Item {
                    id: header_box
                    width: preview.card_width
                    height: 56

                    Rectangle {
                        y: 55
                        width: preview.card_width
                        height: 1
                        color: Theme.line
                    }

                    MonoLabel {
                        id: caption
                        objectName: "preview_caption"
                        x: preview.header.caption_x
                        y: 10
                        height: 36
                        text: PreviewRules.page_caption(AppBridge.preview_page, AppBridge.ui_language)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Rectangle {
                        x: preview.header.separator_x
                        y: 10
                        width: 1
                        height: 36
                        color: Theme.line
                    }

                    CapsLabel {
                        id: page_label
                        objectName: "preview_page_label"
                        x: preview.header.label_x
                        y: 10
                        width: preview.header.label_width
                        height: 36
                        size: 15
                        emphasised: true
                        color: Theme.fg
                        text: PreviewRules.page_label_source(AppBridge.preview_page, AppBridge.pdf_page_rows,
                                                             AppBridge.pdf_page_rows.count, AppBridge.preview_title)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: shown_text
                    }

                    Rectangle {
                        id: zoom_group
                        x: preview.header.zoom_x
                        y: 10
                        width: 144
                        height: 36
                        radius: 999
                        color: "transparent"
                        border.width: Theme.mode === 2 ? 2 : 1
                        border.color: Theme.mode === 2 ? Theme.c_txt : Theme.line

                        PreviewHeaderButton {
                            id: zoom_out_button
                            objectName: "preview_zoom_out"
                            x: 2
                            icon_name: "minus"
                            onActivated: AppBridge.zoom_page_preview_by(0.8)
                        }
                        Text {
                            id: zoom_readout
                            objectName: "preview_zoom_readout"
                            x: 40
                            width: 64
                            height: 36
                            text: PreviewRules.zoom_readout(AppBridge.preview_zoom)
                            font.family: Theme.font_mono
                            font.pixelSize: 12
                            font.weight: 600
                            color: Theme.fg
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        PreviewHeaderButton {
                            id: zoom_in_button
                            objectName: "preview_zoom_in"
                            x: 106
                            icon_name: "plus"
                            onActivated: AppBridge.zoom_page_preview_by(1.25)
                        }
                    }

                    PreviewHeaderButton {
                        id: fit_button
                        objectName: "preview_fit"
                        x: preview.header.fit_x
                        y: 10
                        kind: "fit"
                        label: preview.fit_label
                        icon_name: "scaling"
                        active: preview.fit_enabled
                        onActivated: PreviewRules.fit()
                    }

                    PreviewHeaderButton {
                        id: add_button
                        objectName: "preview_add"
                        x: preview.header.add_x
                        y: 10
                        kind: "add"
                        label: preview.add_label
                        icon_name: "image-plus"
                        onActivated: PreviewRules.add_to_slide()
                    }

                    Rectangle {
                        x: preview.header.separator2_x
                        y: 10
                        width: 1
                        height: 36
                        color: Theme.line
                    }

                    PreviewHeaderButton {
                        id: close_button
                        objectName: "preview_close"
                        x: preview.header.close_x
                        y: 10
                        icon_name: "x"
                        onActivated: PreviewRules.close_preview()
                    }
                }

                // ---- viewport
                Item {
                    id: viewport
                    objectName: "preview_viewport"
                    y: 56
                    width: preview.card_width
                    height: preview.viewport_height
                    clip: true

                    // Inside the card's border: the background and the page end at
                    // its rounded bottom corners (the top ones lie above the viewport).
                    readonly property rect inner: Qt.rect(1, -20, preview.card_width - 2, preview.viewport_height + 19)
                    readonly property real inner_radius: 19

                    Rectangle {
                        x: viewport.inner.x
                        y: viewport.inner.y
                        width: viewport.inner.width
                        height: viewport.inner.height
                        radius: viewport.inner_radius
                        color: UiTools.pick(Theme.mode, "#eef1f6", "#0b1220", "#000000")
                    }

                    MouseArea {
                        id: viewport_area
                        objectName: "preview_viewport_area"
                        width: preview.card_width
                        height: preview.viewport_height
                        acceptedButtons: Qt.AllButtons
                        cursorShape: Qt.OpenHandCursor
                        property real drag_last_x: 0
                        property real drag_last_y: 0
                        onWheel: (wheel) => {
                            wheel.accepted = true
                            PreviewRules.wheel(wheel.pixelDelta.y, wheel.angleDelta.y, wheel.x, wheel.y,
                                               preview.card_width, preview.viewport_height)
                        }
                        onPressed: (mouse) => {
                            drag_last_x = mouse.x
                            drag_last_y = mouse.y
                        }
                        onPositionChanged: (mouse) => {
                            if (!pressed)
                                return
                            const dx = mouse.x - drag_last_x
                            const dy = mouse.y - drag_last_y
                            drag_last_x = mouse.x
                            drag_last_y = mouse.y
                            PreviewRules.drag(dx, dy)
                        }
                    }

                    BoxShadow {
                        x: preview.page_x
                        y: preview.page_y
                        width: preview.page_width
                        height: preview.page_height
                        radius: 0
                        offset_x: 0
                        offset_y: 8
                        blur: 24
                        spread: 0
                        color: AppBridge.preview_zoom > 1.2 ? "transparent" : Theme.shadow
                    }

                    ClippedBox {
                        id: sheet
                        objectName: "preview_sheet"
                        x: preview.page_x
                        y: preview.page_y
                        width: preview.page_width
                        height: preview.page_height
                        color: UiTools.pick(Theme.mode, "#ffffff", "#f4f6fa", "#ffffff")
                        border_width: 1
                        border_color: Theme.hover_line
                        clip_rect: viewport.inner
                        clip_radius: viewport.inner_radius
                    }

                    ProgramImage {
                        id: page_image
                        objectName: "preview_page_image"
                        x: preview.page_x
                        y: preview.page_y
                        width: preview.page_width
                        height: preview.page_height
                        image: AppBridge.preview_image
                        smooth: true
                        clip_rect: viewport.inner
                        clip_radius: viewport.inner_radius
                        Accessible.role: Accessible.Graphic
                    }

                    Loader {
                        id: region_loader
                        objectName: "preview_region"
                        active: preview.has_region
                        sourceComponent: ProgramImage {
                            readonly property var place: PreviewRules.region_rect(preview.page,
                                                                                  AppBridge.preview_region_x,
                                                                                  AppBridge.preview_region_y,
                                                                                  AppBridge.preview_region_w,
                                                                                  AppBridge.preview_region_h)
                            x: place.x
                            y: place.y
                            width: place.width
                            height: place.height
                            image: AppBridge.preview_region_image
                            smooth: true
                            // The loader lies at the viewport's origin.
                            clip_rect: viewport.inner
                            clip_radius: viewport.inner_radius
                            Accessible.role: Accessible.Graphic
                        }
                    }

                    Loader {
                        id: building_loader
                        objectName: "preview_building"
                        active: !preview.has_thumbnail
                        sourceComponent: PreviewBuilding {
                            page_x: preview.page_x
                            page_y: preview.page_y
                            page_width: preview.page_width
                            page_height: preview.page_height
                        }
                    }

                    PreviewHints {
                        id: hints
                        card_width: preview.card_width
                        viewport_height: preview.viewport_height
                    }
                }
            }

            // The border once more over the content, so the page never covers it.
            Rectangle {
                width: preview.card_width
                height: preview.card_height
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: Theme.line
            }
        }
    }
}
