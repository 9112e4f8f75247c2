#pragma once
// The window as the first frame shows it, written as markup of Qt's own
// items only (rectangles, texts, images) with every value fixed: what a
// window that looks like ours costs the toolkit with none of our logic. The
// first-frame bench loads it as one of its floors.

#include <string>

class QColor;
class QQuickItem;
class QQuickWindow;

namespace qm::diag {

struct PlainScene {
    std::string markup;
    int items = 0;      // items written
    int left_out = 0;   // shown items of other kinds (our painted items), not written
};

// The shown items under `root`, in the order they are painted, each at its
// place in the window.
PlainScene plain_scene(QQuickItem& root, int width, int height, const QColor& background);

// Writes plain_scene of the window's first frame to `path` once that frame is
// out, then prints "[perf] scene written" (or why not) on standard error.
void dump_first_frame_scene(QQuickWindow& window, std::string path);

} // namespace qm::diag
