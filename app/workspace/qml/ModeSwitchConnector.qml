// The line between two work steps, level with the circles' centres.
import QtQuick

Item {
    objectName: "mode_switch_connector"
    width: 28
    height: 22

    Rectangle {
        x: 0
        y: 11
        width: 28
        height: 1
        color: "#c5ccd8"
    }
}
