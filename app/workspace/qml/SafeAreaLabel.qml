// The safe area's size in output pixels, beside the top-left corner mark.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

Text {
    id: label
    objectName: "safe_area_label"
    property Item host: null

    readonly property var placed: WorkspaceRules.safe_label(qsTr("VÙNG AN TOÀN · {} × {} px"),
                                                            host ? host.slide_view_width : 0,
                                                            host ? host.slide_view_height : 0,
                                                            AppBridge.output_width, AppBridge.output_height)
    x: placed.x
    y: placed.y
    width: implicitWidth
    height: 20
    text: placed.text
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    elide: Text.ElideNone
    verticalAlignment: Text.AlignVCenter
    font.family: "Noto Sans Mono"
    font.pixelSize: 12
    font.weight: 600
    font.letterSpacing: 0.9
    color: "#5b6573"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
