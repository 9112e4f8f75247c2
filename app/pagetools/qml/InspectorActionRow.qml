import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.PageTools
import Quillmere.Renderer

// One action row of the inspector: icon, label and, for Duplicate and
// Delete, the key that does the same. At least 196 wide; wider when its
// content needs it.
Item {
    id: row

    property string key
    property string hint: ""
    readonly property bool danger: key === "remove"
    readonly property bool hovered: touch.containsMouse
    readonly property bool hc: Theme.mode === 2
    readonly property string label: qsTr(PageTools.label(key))
    readonly property color fg: danger ? UiTools.pick(Theme.mode, "#b42318", "#f97066", "#f38518") : Theme.fg
    readonly property real content_width: 16 + 8 + text.implicitWidth + (hint !== "" ? 8 + chip.width : 0)
    readonly property alias base: base
    readonly property alias touch: touch
    readonly property alias text_item: text

    x: 6
    width: PageTools.inspector_row_width(content_width)
    height: 36

    Rectangle {
        id: body
        objectName: "body"
        anchors.fill: parent
        radius: 14
        color: row.hovered ? (row.danger ? UiTools.alpha(row.fg, 0.1) : Theme.hover) : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.dur_fast } }
        border.width: row.hovered && row.hc ? 2 : 0
        border.color: "#f38518"
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: PageTools.run(row.key)
    }
    ButtonBase {
        id: base
        width: row.width
        height: 36
        radius: 14
        accessible_label: row.label
        onClicked: PageTools.run(row.key)
    }
    TintedIcon {
        x: 12
        y: 10
        width: 16
        height: 16
        name: PageTools.icon(row.key)
        color: row.fg
        Accessible.role: Accessible.Graphic
    }
    Text {
        id: text
        x: 36
        width: row.width - 48 - (row.hint !== "" ? 8 + chip.width : 0)
        height: 36
        text: row.label
        font.pixelSize: 13
        font.weight: 500
        font.family: Theme.font_body
        verticalAlignment: Text.AlignVCenter
        color: row.fg
        Accessible.role: Accessible.StaticText
        Accessible.name: text.text
    }
    ShortcutChip {
        id: chip
        objectName: "key_hint"
        x: row.width - 12 - width
        y: 8
        text: row.hint
        visible: row.hint !== ""
    }
}
