// While a stroke is drawn the finished marks (or their badges) do not change:
// this shows them as one still picture in place of the items, so each move of
// the pen repaints the stroke alone instead of every mark under it. `target`
// lies on whole device pixels (see EditorWorkspace.pixel_aligned_clip), so the
// picture shows the very pixels the items would. The picture is this item's
// own and goes with it when the stroke ends.
import QtQuick
import QtQuick.Window
import Quillmere.Renderer

ProgramImage {
    id: still
    objectName: "mark_still"
    property Item workspace
    property Item target
    property bool taken: false

    x: target ? target.x : 0
    y: target ? target.y : 0
    width: target ? target.width : 0
    height: target ? target.height : 0
    smooth: false
    visible: taken

    function restore() {
        if (target)
            target.visible = true
    }
    onPicture_taken: {
        if (target) {
            taken = true
            target.visible = false
        }
    }
    // Taken once the bindings that moved the target onto whole pixels have
    // run: the condition that creates this picture moves the target too.
    Component.onCompleted: Qt.callLater(take)
    function take() {
        if (!target || !workspace || !(target.width > 0) || !(target.height > 0))
            return
        // A window that is not shown draws nothing to take a picture of; the
        // items stay in place.
        const shown_in = target.Window.window
        if (!shown_in || !shown_in.visible)
            return
        const dpr = workspace.pixel_ratio()
        still.show_picture_of(target, Qt.size(Math.round(target.width * dpr), Math.round(target.height * dpr)))
    }
    Component.onDestruction: restore()
}
