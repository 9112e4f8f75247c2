// The presenter window: the speaker's own window with the slide counter, the
// clocks, the current and the next slide and the notes. Program code writes
// its properties and handles its signals; it keeps nothing of its own.
import QtQuick
import QtQuick.Window
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Presenter
import Quillmere.Renderer

Window {
    id: root
    objectName: "presenter_window"

    property string counter_text: "1 / 1"
    property string clock_text: "00:00"
    property string elapsed_text: "00:00"
    property var current_image
    property var next_image
    property bool has_next: false
    property string notes_text: ""

    signal request_close()
    signal go_first()
    signal go_last()
    signal go_next()
    signal go_previous()
    signal restart_clock()

    // The size everything is laid out at: the window's, except while a
    // resize settles (OpenGL windows), when a frozen picture of the last
    // layout is shown stretched instead (resize_settle, settle_picture).
    readonly property real layout_width: settle.settled_width
    readonly property real layout_height: settle.settled_height

    readonly property var header: PresenterRules.header_places(layout_width, clock.implicitWidth,
                                                                counter.implicitWidth, title_text.implicitWidth,
                                                                elapsed.implicitWidth)
    readonly property real column_height: PresenterRules.column_height(layout_height)
    readonly property var columns: PresenterRules.columns(layout_width, current_caption.implicitWidth,
                                                          Math.max(next_caption.implicitWidth,
                                                                   notes_caption.implicitWidth))
    readonly property var rows: PresenterRules.right_rows(column_height, next_caption.implicitHeight,
                                                          notes_caption.implicitHeight)

    readonly property alias key_scope: key_scope
    readonly property alias title_text: title_text
    readonly property alias counter: counter
    readonly property alias close_button: close_button
    readonly property alias clock: clock
    readonly property alias reset_button: reset_button
    readonly property alias time_block: time_block
    readonly property alias elapsed: elapsed
    readonly property alias current_frame: current_frame
    readonly property alias current_picture: current_picture
    readonly property alias next_frame: next_frame
    readonly property alias next_picture: next_picture
    readonly property alias end_notice: end_notice
    readonly property alias notes_frame: notes_frame
    readonly property alias notes_area: notes_area
    readonly property alias notes: notes

    component Caption: Text {
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 600
        font.letterSpacing: 0.8
        color: Theme.slate
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    title: qsTr("Quillmere — Trình chiếu")
    width: 1280
    height: 720
    minimumWidth: 640
    minimumHeight: 360
    color: Theme.canvas

    ResizeSettleController {
        id: settle
        objectName: "resize_settle"
        window: root
        onSnapshot_requested: settle_picture.scheduleUpdate()
    }

    // Everything the window shows, at the layout size.
    Item {
        id: settle_content
        objectName: "settle_content"
        width: root.layout_width
        height: root.layout_height

        FocusScope {
            id: key_scope
            objectName: "presenter_keys"
            width: root.layout_width
            height: root.layout_height
            focus: true

            Keys.onPressed: (event) => {
                switch (PresenterRules.key_action(event.key)) {
                case 1: root.go_next(); break
                case 2: root.go_previous(); break
                case 3: root.go_first(); break
                case 4: root.go_last(); break
                case 5: root.request_close(); break
                default: event.accepted = false; return
                }
                event.accepted = true
            }

            // A click anywhere gives the keys back to this scope.
            MouseArea {
                width: root.layout_width
                height: root.layout_height
                onPressed: (mouse) => { key_scope.forceActiveFocus(); mouse.accepted = false }
            }

            Rectangle {
                id: header_bar
                width: root.layout_width
                height: 56
                color: Theme.canvas

                Text {
                    id: title_text
                    objectName: "presenter_title"
                    x: 16
                    y: (56 - implicitHeight) / 2
                    visible: root.header.title_shown
                    text: qsTr("TRÌNH CHIẾU")
                    font.family: Theme.font_disp
                    font.pixelSize: 12
                    font.weight: 700
                    color: Theme.c_txt
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: counter
                    objectName: "presenter_counter"
                    x: root.header.counter_x
                    y: (56 - implicitHeight) / 2
                    text: root.counter_text
                    textFormat: Text.PlainText
                    font.family: Theme.font_mono
                    font.pixelSize: 22
                    font.weight: 700
                    color: Theme.fg
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PresenterHeaderButton {
                    id: close_button
                    objectName: "presenter_close"
                    x: root.header.close_x
                    y: 12
                    icon_name: "x"
                    label: qsTr("Đóng")
                    onClicked: root.request_close()
                }
                Text {
                    id: clock
                    objectName: "presenter_clock"
                    x: root.header.clock_x
                    y: (56 - implicitHeight) / 2
                    visible: root.header.clock_shown
                    text: root.clock_text
                    textFormat: Text.PlainText
                    font.family: Theme.font_mono
                    font.pixelSize: 13
                    color: Theme.muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PresenterHeaderButton {
                    id: reset_button
                    objectName: "presenter_reset"
                    x: root.header.reset_x
                    y: 12
                    visible: root.header.reset_shown
                    icon_name: "timer"
                    label: qsTr("Đặt lại")
                    onClicked: root.restart_clock()
                }
                Item {
                    id: time_block
                    x: root.header.time_x
                    y: 6
                    width: 100
                    height: 44
                    Caption {
                        objectName: "presenter_time_caption"
                        x: 0
                        y: 2
                        text: qsTr("THỜI GIAN")
                    }
                    Text {
                        id: elapsed
                        objectName: "presenter_elapsed"
                        x: 0
                        y: 14
                        text: root.elapsed_text
                        textFormat: Text.PlainText
                        font.family: Theme.font_mono
                        font.pixelSize: 22
                        font.weight: 700
                        color: Theme.fg
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item {
                id: body
                y: 56
                width: root.layout_width
                height: root.layout_height - 56

                Item {
                    id: left_column
                    x: 16
                    y: 16
                    width: root.columns.left
                    height: root.column_height
                    Caption {
                        id: current_caption
                        objectName: "presenter_current_caption"
                        width: left_column.width
                        text: qsTr("TRANG HIỆN TẠI")
                    }
                    Rectangle {
                        id: current_frame
                        y: current_caption.implicitHeight + 8
                        width: left_column.width
                        height: PresenterRules.current_frame_height(root.column_height, current_caption.implicitHeight)
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.line
                        radius: Theme.r_sm
                        ProgramImage {
                            id: current_picture
                            width: current_frame.width
                            height: current_frame.height
                            fill_mode: 1  // fit inside, keeping the aspect
                            image: UiTools.image_of(root.current_image)
                            Accessible.role: Accessible.Graphic
                        }
                    }
                }

                Item {
                    id: right_column
                    x: root.columns.right_x
                    y: 16
                    width: root.columns.right
                    height: root.column_height
                    Caption {
                        id: next_caption
                        objectName: "presenter_next_caption"
                        width: right_column.width
                        text: qsTr("TRANG KẾ TIẾP")
                    }
                    Rectangle {
                        id: next_frame
                        y: root.rows.next_y
                        width: right_column.width
                        height: root.rows.next_height
                        color: Theme.canvas
                        border.width: 1
                        border.color: Theme.line
                        radius: Theme.r_sm
                        ProgramImage {
                            id: next_picture
                            width: next_frame.width
                            height: next_frame.height
                            fill_mode: 1  // fit inside, keeping the aspect
                            image: UiTools.image_of(root.next_image)
                            Accessible.role: Accessible.Graphic
                        }
                        Loader {
                            id: end_notice
                            width: next_frame.width
                            height: next_frame.height
                            active: !root.has_next
                            sourceComponent: PresenterEndNotice {
                                width: next_frame.width
                                height: next_frame.height
                            }
                        }
                    }
                    Caption {
                        id: notes_caption
                        objectName: "presenter_notes_caption"
                        y: root.rows.notes_caption_y
                        width: right_column.width
                        text: qsTr("GHI CHÚ")
                    }
                    Rectangle {
                        id: notes_frame
                        y: root.rows.notes_y
                        width: right_column.width
                        height: root.rows.notes_height
                        color: Theme.canvas
                        border.width: 1
                        border.color: Theme.line
                        radius: Theme.r_sm
                        // Inside the border; long notes scroll with the wheel.
                        Flickable {
                            id: notes_area
                            x: 1
                            y: 1
                            width: Math.max(0, notes_frame.width - 2)
                            height: Math.max(0, notes_frame.height - 2)
                            clip: true
                            contentWidth: width
                            contentHeight: Math.max(height, notes.y + notes.height + 10)
                            boundsBehavior: Flickable.StopAtBounds
                            Text {
                                id: notes
                                objectName: "presenter_notes"
                                readonly property bool placeholder: root.notes_text === ""
                                x: 11
                                y: 9
                                width: Math.max(0, right_column.width - 24)
                                text: placeholder ? qsTr("Không có ghi chú cho trang này") : root.notes_text
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.family: Theme.font_body
                                font.pixelSize: 18
                                color: placeholder ? Theme.muted : Theme.fg
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }
        }
    }

    ShaderEffectSource {
        id: settle_picture
        objectName: "settle_picture"
        width: root.width
        height: root.height
        sourceItem: settle_content
        live: false
        hideSource: settle.snapshot_shown
        visible: settle.snapshot_shown
        smooth: true
    }
}
