// The first pages of the open PDF, fanned out as three small cards, with a
// round blue plus badge: the picture of an open PDF over an empty slide.
import QtQuick
import Quillmere.Workspace
import Quillmere.Renderer

Item {
    id: fan
    objectName: "empty_art_fan"
    readonly property alias cards: cards

    y: 0
    width: 200
    height: 72

    Repeater {
        id: cards
        model: WorkspaceRules.fan_cards()
        delegate: EmptyArtCard {}
    }

    Rectangle {
        objectName: "fan_badge"
        x: 132
        y: 48
        width: 24
        height: 24
        radius: 12
        color: "#1f5faf"
        border.width: 2
        border.color: "#ffffff"

        TintedIcon {
            x: 4
            y: 4
            width: 12
            height: 12
            name: "plus"
            color: "#ffffff"
        }
    }
}
