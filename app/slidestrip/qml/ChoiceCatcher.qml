import QtQuick

// The click catcher of an open settings list: four strips around a hole (the
// free area), covering 10000 × 10000; a click on a strip closes the list, a
// click in the hole reaches whatever lies below.
Item {
    id: catcher

    property real anchor_left: 0
    property real anchor_top: 0
    property real anchor_right: 0
    property real anchor_bottom: 0

    signal close_request()

    width: 10000
    height: 10000

    MouseArea {
        x: 0
        y: 0
        width: catcher.width
        height: catcher.anchor_top
        onClicked: catcher.close_request()
    }
    MouseArea {
        x: 0
        y: catcher.anchor_bottom
        width: catcher.width
        height: catcher.height - catcher.anchor_bottom
        onClicked: catcher.close_request()
    }
    MouseArea {
        x: 0
        y: catcher.anchor_top
        width: catcher.anchor_left
        height: catcher.anchor_bottom - catcher.anchor_top
        onClicked: catcher.close_request()
    }
    MouseArea {
        x: catcher.anchor_right
        y: catcher.anchor_top
        width: catcher.width - catcher.anchor_right
        height: catcher.anchor_bottom - catcher.anchor_top
        onClicked: catcher.close_request()
    }
}
