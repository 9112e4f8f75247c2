/*
 * Works out the small shift that puts an item on whole device pixels, and tests images for full
 * opacity. take() stores the shift and offset of a draw; the connection made by follow()
 * recomputes the shift after the window's animations and requests an update when it no longer
 * matches. The opacity test stands apart and keeps no state.
 */
#include "pixel_snap.hpp"

#include <QQuickWindow>
#include <QSysInfo>
#include <QTransform>

#include <cmath>

namespace qm::renderer {

QPointF pixel_snap_shift(const QQuickItem& item, qreal dpr, QPointF offset)
{
    bool ok = false;
    const QTransform to_scene = item.itemTransform(nullptr, &ok);
    if (!ok || to_scene.type() > QTransform::TxTranslate || dpr <= 0)
        return {};
    const qreal x = (to_scene.dx() + offset.x()) * dpr;
    const qreal y = (to_scene.dy() + offset.y()) * dpr;
    // Back in item units: at dpr 1.5 a position of 10.3 is 15.45 pixels, rounds to 15 and gives a
    // shift of -0.3.
    return {(std::round(x) - x) / dpr, (std::round(y) - y) / dpr};
}

// The lambda in follow() captures this, so the connection must not outlive the watch.
PixelSnapWatch::~PixelSnapWatch() { QObject::disconnect(connection_); }

void PixelSnapWatch::follow(QQuickItem* item, QQuickWindow* window)
{
    QObject::disconnect(connection_);
    if (!item || !window)
        return;
    connection_ = QObject::connect(window, &QQuickWindow::afterAnimating, item, [this, item] {
        const QQuickWindow* w = item->window();
        if (w && item->isVisible() && pixel_snap_shift(*item, w->effectiveDevicePixelRatio(), offset_) != drawn_)
            item->update();
    });
}

QPointF PixelSnapWatch::take(const QQuickItem& item, QPointF offset)
{
    const QQuickWindow* w = item.window();
    offset_ = offset;
    drawn_ = w ? pixel_snap_shift(item, w->effectiveDevicePixelRatio(), offset) : QPointF();
    return drawn_;
}

bool all_pixels_opaque(const QImage& image)
{
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    // The alpha byte of a 32-bit pixel, where the format says where it is; any
    // other format is read as ARGB32. No copy for the formats pictures come in:
    // a presenting cube frame is looked at 60 times a second.
    int alpha_byte = -1;
    switch (image.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        alpha_byte = 3;
        break;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // ARGB32 is one native-endian word, so its alpha byte moves with the machine; RGBA8888 has
        // a fixed byte order.
        alpha_byte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
        break;
    default:
        break;
    }
    // The converted image is ARGB32, so the recursion goes one level deep.
    if (alpha_byte < 0)
        return all_pixels_opaque(image.convertToFormat(QImage::Format_ARGB32));
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const uchar* alpha = image.constScanLine(y) + alpha_byte;
        unsigned all = 0xff;
        for (int x = 0; x < width; ++x)
            all &= alpha[4 * x];
        if (all != 0xff)
            return false;
    }
    return true;
}

} // namespace qm::renderer
