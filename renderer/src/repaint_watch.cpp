#include "qm/renderer/repaint_watch.hpp"

#include "qm/renderer/surface_probes.hpp"

#include <QImage>
#include <QObject>
#include <QQuickWindow>
#include <QString>

#include <memory>
#include <span>

namespace qm::renderer {

namespace {

struct RepaintWatch {
    std::function<void(const std::string&)> line;
    std::function<QImage(QQuickWindow&)> grab;
    QImage previous;
    bool reading = false;
};

std::span<const uint32_t> pixels_of(const QImage& image)
{
    if (image.isNull())
        return {};
    return {reinterpret_cast<const uint32_t*>(image.constBits()),
            static_cast<std::size_t>(image.sizeInBytes()) / sizeof(uint32_t)};
}

} // namespace

void watch_repaint_share(QQuickWindow& window, DirtyRegionDebugMode mode,
                         std::function<void(const std::string&)> line, std::function<QImage(QQuickWindow&)> grab)
{
    if (mode != DirtyRegionDebugMode::log)
        return;
    auto watch = std::make_shared<RepaintWatch>();
    watch->line = line ? std::move(line) : [](const std::string& text) {
        qCInfo(qm_renderer_log).noquote() << QString::fromStdString(text);
    };
    watch->grab = grab ? std::move(grab) : [](QQuickWindow& w) { return w.grabWindow(); };
    QQuickWindow* target = &window;
    // Queued from the render thread in the threaded loop; in the software
    // loop the grab draws a frame of its own on this thread, whose swap the
    // flag passes over.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [watch, target] {
        if (watch->reading)
            return;
        watch->reading = true;
        QImage frame = watch->grab(*target);
        watch->reading = false;
        // One pixel layout for every frame, whichever the back end reads back.
        if (frame.format() != QImage::Format_ARGB32_Premultiplied)
            frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        watch->line(repainting_line(repainted_percent(pixels_of(watch->previous), pixels_of(frame))));
        watch->previous = std::move(frame);
    });
}

} // namespace qm::renderer
