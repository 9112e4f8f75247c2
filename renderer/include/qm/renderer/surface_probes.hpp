#pragma once
// The graphics back end of the program's windows. Qt Quick's scene graph
// draws them; this picks the back end it uses: OpenGL when a context can be
// made current, else Vulkan when an instance with a physical device exists,
// else the software renderer (see qm/renderer/surface_choice.hpp for the
// order and the log lines).
//
//   qm::renderer::prepare_graphics_defaults(true);    // before QApplication
//   QApplication app(argc, argv);
//   auto choice = qm::renderer::apply_surface_choice(); // before the first window
//   qm::renderer::watch_window_back_end(window, ...);  // first-frame line, scene graph errors
#include "qm/renderer/surface_choice.hpp"

#include <QLoggingCategory>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QQuickWindow;

Q_DECLARE_LOGGING_CATEGORY(qm_renderer_log)

namespace qm::renderer {

// Before the application object: one OpenGL share group and the default
// surface format (RGBA 8888, depth 24, stencil 8, double buffer, swap interval 1),
// as OpenGL ES 3.0, the OpenGL probe's first attempt, when `choice_follows`
// (apply_surface_choice will run), else in the version Qt picks.
void prepare_graphics_defaults(bool choice_follows);

// Whether the environment picks Qt Quick's back end itself: QSG_RHI_BACKEND,
// QT_QUICK_BACKEND or QMLSCENE_DEVICE set. `is_set` answers for one name.
bool back_end_forced(const std::function<bool(std::string_view)>& is_set);

// The probes (the application object must exist). OpenGL: an offscreen surface
// and a context per attempt (OpenGL ES 3.0, ES 2.0, the default), each sharing
// with the global share context; the first made current with glCreateShader
// wins and its format becomes the default. Vulkan: an instance and a physical
// device (the one QT_VK_PHYSICAL_DEVICE_INDEX names when set; with
// QM_VK_ADAPTER_NAME set, an adapter that presents to a window and matches
// it, see vulkan_device.hpp). Software always works.
// `adopt_format`: a successful OpenGL probe makes its format the default.
ProbeResult probe_surface(SurfaceKind kind, bool adopt_format = true);

// QSG_RHI_BACKEND naming "opengl" or "vulkan" is taken as it is, but probed
// first: Qt 6.4 crashes on a window whose named back end cannot start instead
// of reporting it. The failure text ("Could not initialize any Skia surface.
// Tried {kind}: {error}") when the probe fails; nothing for other values.
std::optional<std::string> named_back_end_failure(std::string_view rhi_backend);

// Runs the choice over the probes, writes its lines to the qm.renderer
// category at info level and sets Qt Quick's graphics API to the winner.
SurfaceChoice apply_surface_choice();

// The back end a window draws with, once its scene graph exists.
std::optional<SurfaceKind> window_surface_kind(const QQuickWindow& window);

struct BackEndWatch {
    std::chrono::steady_clock::time_point start;             // origin of the "t=" value
    std::function<void(const std::string&)> line;            // standard error
    std::function<void(const std::string&)> fail;            // ends the program (exit 1)
    std::string window;                                      // named in the first-frame line; empty: the main window
};

// "[renderer] {window }first frame on {kind} t={ms}ms" once, on the UI
// thread, after the window's first frame (on Vulkan followed by
// " device=0x{handle}"); a scene graph error writes "Could not initialize
// any Skia surface. Tried {kind}: {message}" and calls `fail`.
void watch_window_back_end(QQuickWindow& window, BackEndWatch watch);

} // namespace qm::renderer
