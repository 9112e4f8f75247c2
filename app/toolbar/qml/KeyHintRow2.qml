// A shortcut of the compact help box; drawn like the full box's rows.
import QtQuick

KeyHintRow {}
