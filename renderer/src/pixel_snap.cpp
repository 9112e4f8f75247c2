#include "pixel_snap.hpp"

#include <QQuickWindow>
#include <QTransform>

#include <cmath>

namespace qm::renderer {

QPointF pixel_snap_shift(const QQuickItem& item, qreal dpr)
{
    bool ok = false;
    const QTransform to_scene = item.itemTransform(nullptr, &ok);
    if (!ok || to_scene.type() > QTransform::TxTranslate || dpr <= 0)
        return {};
    const qreal x = to_scene.dx() * dpr;
    const qreal y = to_scene.dy() * dpr;
    return {(std::round(x) - x) / dpr, (std::round(y) - y) / dpr};
}

PixelSnapWatch::~PixelSnapWatch() { QObject::disconnect(connection_); }

void PixelSnapWatch::follow(QQuickItem* item, QQuickWindow* window)
{
    QObject::disconnect(connection_);
    if (!item || !window)
        return;
    connection_ = QObject::connect(window, &QQuickWindow::afterAnimating, item, [this, item] {
        const QQuickWindow* w = item->window();
        if (w && item->isVisible() && pixel_snap_shift(*item, w->effectiveDevicePixelRatio()) != drawn_)
            item->update();
    });
}

QPointF PixelSnapWatch::take(const QQuickItem& item)
{
    const QQuickWindow* w = item.window();
    drawn_ = w ? pixel_snap_shift(item, w->effectiveDevicePixelRatio()) : QPointF();
    return drawn_;
}

bool all_pixels_opaque(const QImage& image)
{
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

} // namespace qm::renderer
