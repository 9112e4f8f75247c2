#pragma once
// Whole-pixel placement of items that draw one image: under a pure
// translation the image's origin lands on a whole device pixel, so an icon
// at y 335.5 is as crisp as one at 335; under a scale or rotation it stays
// where it is, filtered linearly.
#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>

namespace qm::renderer {

// The shift, in item units, that moves the item's origin onto a whole device
// pixel (halves away from zero) at device pixel ratio `dpr`; none when the item
// reaches the scene through more than a translation.
// `offset`: the point of the item that goes onto the whole pixel, its origin by default.
QPointF pixel_snap_shift(const QQuickItem& item, qreal dpr, QPointF offset = {});

// Keeps an item's snap current while its ancestors move (which calls nothing
// on the item itself): before each frame's sync it compares the shift with the
// one last drawn and asks the item for a new paint node when it differs.
class PixelSnapWatch {
public:
    ~PixelSnapWatch();
    // From the item's itemChange(ItemSceneChange).
    void follow(QQuickItem* item, QQuickWindow* window);
    // From updatePaintNode: the shift to draw with, remembered (for the
    // item's point `offset`, its origin by default).
    QPointF take(const QQuickItem& item, QPointF offset = {});

private:
    QMetaObject::Connection connection_;
    QPointF drawn_;
    QPointF offset_;
};

// Whether every pixel of the image is fully opaque (no alpha channel, or every alpha 255).
bool all_pixels_opaque(const QImage& image);

} // namespace qm::renderer
