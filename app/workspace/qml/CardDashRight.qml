// One dash of the state card's right edge: 0.6 of the period, centred in its
// period between the corner arcs.
import QtQuick
import Quillmere.Workspace

Rectangle {
    id: dash
    objectName: "card_dash_right"
    required property int index
    property Item host: null
    readonly property real offset: WorkspaceRules.dash_offset(index, host.dash_step_y)

    x: host.card_width - 1.5
    y: dash.offset
    width: 1.5
    height: 0.6 * host.dash_step_y
    color: "#571f5faf"
}
