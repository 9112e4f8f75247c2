import QtQuick
import Quillmere.Bridge
import Quillmere.Renderer

// The check mark on the theme picker's row of the mode in use.
TintedIcon {
    width: 16
    height: 16
    name: "check"
    color: Theme.c_txt
    Accessible.role: Accessible.Graphic
}
