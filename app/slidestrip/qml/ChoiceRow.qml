import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip
import Quillmere.Renderer

// One option of a settings list: its text, a check on the option in force.
// Choosing it closes the list and reports the index to the field.
Rectangle {
    id: row

    required property int index
    property string label: ""
    property Item field: null
    readonly property bool current: field !== null && field.current_index === index
    readonly property bool body_font: field !== null && field.body_font
    readonly property bool hovered: touch.containsMouse
    readonly property int mode: Theme.mode
    readonly property alias touch: touch
    readonly property alias button: button
    readonly property alias label_text: label_text
    readonly property alias check_host: check_host

    // Runs on the field, which outlives the list this row belongs to.
    function activate() {
        if (field)
            field.activate_row(index)
        else
            SlideStripRules.close_popup()
    }

    height: 36
    radius: 10
    border.width: 0
    color: hovered ? SlideStripRules.pick(mode, "#eef1f6", "#252b38", "#000000")
           : current ? SlideStripRules.pick(mode, "#e2eaf5", "#3d1f5faf", "transparent")
           : "transparent"

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activate()
    }
    ButtonBase {
        id: button
        objectName: "button"
        width: row.width
        height: 36
        radius: 10
        accessible_label: row.label
        onClicked: row.activate()
    }
    Text {
        id: label_text
        objectName: "label"
        x: 10
        y: 0
        height: 36
        text: row.label
        textFormat: Text.PlainText
        font.family: row.body_font ? Theme.font_body : Theme.font_mono
        font.pixelSize: row.body_font ? 13 : 12
        font.weight: row.current ? 600 : 500
        verticalAlignment: Text.AlignVCenter
        color: row.current ? SlideStripRules.pick(row.mode, "#1f5faf", "#ffffff", "#1aebff")
                           : SlideStripRules.pick(row.mode, "#1b2433", "#e6eaf2", "#ffffff")
        Accessible.role: Accessible.StaticText
        Accessible.name: row.label
    }
    Loader {
        id: check_host
        objectName: "check_host"
        // The label, the empty spacer and two 12 px gaps before the check.
        x: 10 + label_text.implicitWidth + 24
        y: 11
        active: row.current
        sourceComponent: TintedIcon {
            objectName: "check"
            width: 14
            height: 14
            name: "check"
            color: SlideStripRules.pick(row.mode, "#1f5faf", "#ffffff", "#1aebff")
        }
    }
}
