#pragma once
// The "log" mode of QM_SKIA_PARTIAL_RENDERING on a window: after each frame
// the window's picture is read back through its back end (Qt's grab, which
// draws the current frame once more, on the GPU back ends into the swap
// chain's buffer without presenting it), compared with the last one, and
// "repainting {:.2}%" written to qm.renderer. Only in that mode: nothing is
// read back otherwise.
//
//   qm::renderer::watch_repaint_share(window, qm::renderer::read_dirty_region_debug_mode(value));
#include "qm/renderer/repaint_log.hpp"

#include <functional>
#include <string>

class QImage;
class QQuickWindow;

namespace qm::renderer {

// Does nothing unless `mode` is log. `line` receives each line (default: the
// qm.renderer category); `grab` reads the window's frame (default: Qt's grab).
void watch_repaint_share(QQuickWindow& window, DirtyRegionDebugMode mode,
                         std::function<void(const std::string&)> line = {},
                         std::function<QImage(QQuickWindow&)> grab = {});

} // namespace qm::renderer
