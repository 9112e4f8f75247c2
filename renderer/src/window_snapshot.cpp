#include "qm/renderer/window_snapshot.hpp"

#include <QQuickWindow>

namespace qm::renderer {

std::expected<QImage, std::string> take_window_snapshot(QPointer<QQuickWindow> window,
                                                        const std::function<QImage(QQuickWindow&)>& grab)
{
    if (!window)
        return std::unexpected(std::string(snapshot_no_window));
    QImage image = grab(*window);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::unexpected(std::string(snapshot_no_picture));
    // Rows top to bottom, 4 bytes a pixel in the order red, green, blue, alpha.
    return image.convertToFormat(QImage::Format_RGBA8888);
}

std::expected<QImage, std::string> take_window_snapshot(QPointer<QQuickWindow> window)
{
    return take_window_snapshot(std::move(window), [](QQuickWindow& w) { return w.grabWindow(); });
}

} // namespace qm::renderer
