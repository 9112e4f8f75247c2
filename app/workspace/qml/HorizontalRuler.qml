// The ruler along the slide's top edge (workspace slot 5).
import QtQuick

RulerBody {
    objectName: "horizontal_ruler"
    vertical: false
}
