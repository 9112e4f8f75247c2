import QtQuick
import Quillmere.Controls
import Quillmere.SlideStrip

// A caption in front of a settings field ("KHỔ", "CHUYỂN CẢNH"): its text
// 4 px from the left, the cell as wide as the text + 4.
Item {
    id: caption

    property string text: ""
    readonly property real label_width: label.implicitWidth
    readonly property alias label: label

    width: SlideStripRules.caption_width(label.implicitWidth)
    height: 40

    MonoLabel {
        id: label
        objectName: "label"
        x: 4
        y: 0
        width: implicitWidth
        height: 40
        text: caption.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
