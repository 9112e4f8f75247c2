// One dash of the state card's top edge: 0.6 of the period, centred in its
// period between the corner arcs.
import QtQuick
import Quillmere.Workspace

Rectangle {
    id: dash
    objectName: "card_dash_top"
    required property int index
    property Item host: null
    readonly property real offset: WorkspaceRules.dash_offset(index, host.dash_step_x)

    x: dash.offset
    y: 0
    width: 0.6 * host.dash_step_x
    height: 1.5
    color: "#571f5faf"
}
