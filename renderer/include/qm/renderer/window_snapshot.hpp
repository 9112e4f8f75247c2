#pragma once
// A picture of a window's content, as the test driver saves it.
//
//   auto picture = qm::renderer::take_window_snapshot(QPointer<QQuickWindow>(&window));
//   if (!picture) log(picture.error());
#include <QImage>
#include <QPointer>

#include <expected>
#include <functional>
#include <string>

class QQuickWindow;

namespace qm::renderer {

inline constexpr const char* snapshot_no_window = "Renderer must be associated with component before use";
inline constexpr const char* snapshot_no_picture = "Error wrapping target buffer for rendering into with Skia";

// The window's picture, RGBA 8888 at its physical size: "Renderer must be
// associated with component before use" when the window is gone, "Error
// wrapping target buffer for rendering into with Skia" when it gives no
// picture or an empty one.
std::expected<QImage, std::string> take_window_snapshot(QPointer<QQuickWindow> window);

// The same with the window's grab supplied (tests give null and empty pictures).
std::expected<QImage, std::string> take_window_snapshot(QPointer<QQuickWindow> window,
                                                        const std::function<QImage(QQuickWindow&)>& grab);

} // namespace qm::renderer
