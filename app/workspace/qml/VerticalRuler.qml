// The ruler along the slide's left edge (workspace slot 6).
import QtQuick

RulerBody {
    objectName: "vertical_ruler"
    vertical: true
}
