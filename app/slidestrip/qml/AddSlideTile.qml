import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.SlideStrip
import Quillmere.Renderer

// The round tile after the last card: appends a slide.
Item {
    id: tile

    readonly property bool hovered: area.containsMouse
    readonly property int mode: Theme.mode
    readonly property string label: qsTr("Thêm trang trình chiếu")
    readonly property alias area: area
    readonly property alias button: button
    readonly property alias face: face

    width: 40
    height: 40

    Rectangle {
        id: face
        objectName: "face"
        anchors.fill: parent
        radius: 999
        border.width: 1
        border.color: SlideStripRules.pick(tile.mode, "#e3e7ef", "#2b3341", "#6fc3df")
        color: tile.hovered ? SlideStripRules.pick(tile.mode, "#eef1f6", "#252b38", "#000000")
                            : SlideStripRules.pick(tile.mode, "#ffffff", "#161a23", "#000000")
    }
    MouseArea {
        id: area
        objectName: "area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: SlideStripRules.add_slide()
    }
    ButtonBase {
        id: button
        objectName: "button"
        width: 40
        height: 40
        radius: 999
        accessible_label: tile.label
        onClicked: SlideStripRules.add_slide()
    }
    TintedIcon {
        Accessible.role: Accessible.Graphic
        x: 11
        y: 11
        width: 18
        height: 18
        name: "plus"
        color: SlideStripRules.pick(tile.mode, "#1b2433", "#e6eaf2", "#ffffff")
    }
    // The shared tooltip at the tile's own window position, 22 px above it;
    // only the text published here is withdrawn (another control's is left).
    property string published: ""
    function publish() {
        const p = tile.mapToItem(null, 0, 0)
        published = label
        SlideStripRules.show_tooltip(label, p.x, p.y - 22)
    }
    function withdraw() {
        SlideStripRules.hide_tooltip(published)
        published = ""
    }
    onHoveredChanged: hovered ? publish() : withdraw()
    Component.onDestruction: withdraw()
}
