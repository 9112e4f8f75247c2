// The state card's picture: the fan of the first pages while the PDF has
// pages, else the state tile. Centred in the column, never left of it.
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace

Item {
    id: picture
    objectName: "state_icon_host"
    property Item host: null
    readonly property int page_rows: AppBridge.pdf_page_rows ? AppBridge.pdf_page_rows.count : 0
    readonly property bool fan: page_rows > 0
    readonly property Item shown_item: (fan ? fan_slot.item : tile_slot.item) as Item

    x: 0
    width: host ? Math.max(host.content_width, 0) : 0
    implicitWidth: fan ? 200 : 64
    implicitHeight: fan ? 72 : 64

    Loader {
        id: fan_slot
        x: WorkspaceRules.centred_x(host ? host.content_width : 0, 200)
        active: picture.fan
        sourceComponent: Component { EmptyArtFan {} }
    }
    Loader {
        id: tile_slot
        x: WorkspaceRules.centred_x(host ? host.content_width : 0, 64)
        active: !picture.fan
        sourceComponent: Component { StateIcon {} }
    }
}
