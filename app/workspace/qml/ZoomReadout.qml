// "TỈ LỆ XEM 50%": the slide's scale on screen against the output width,
// under the slide's right edge (workspace slot 4).
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
import Quillmere.Workspace

Item {
    id: readout
    objectName: "zoom_readout"
    property Item workspace

    readonly property real row_width: caption.implicitWidth + 6 + value.implicitWidth
    readonly property point position: WorkspaceRules.zoom_readout_position(workspace.slide_view, row_width)

    x: position.x
    y: position.y
    width: row_width
    height: 16

    MonoLabel {
        id: caption
        objectName: "zoom_readout_caption"
        x: 0
        y: 0
        width: implicitWidth
        height: 16
        text: qsTr("TỈ LỆ XEM")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: value
        objectName: "zoom_readout_value"
        x: caption.implicitWidth + 6
        y: 0
        width: implicitWidth
        height: 16
        text: WorkspaceRules.zoom_text(readout.workspace.slide_view_width, AppBridge.output_width)
        textFormat: Text.PlainText
        font.family: Theme.font_mono
        font.pixelSize: 12
        font.weight: 600
        verticalAlignment: Text.AlignVCenter
        color: UiTools.pick(Theme.mode, "#475467", "#c3cad4", "#ffffff")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
