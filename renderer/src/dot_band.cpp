#include "qm/renderer/dot_band.hpp"

#include "image_node.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace qm::renderer {

DotBand::DotBand(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void DotBand::set_color(const QColor& c) {
  if (c.rgba() == color_.rgba() && c.isValid() == color_.isValid()) return;
  color_ = c;
  dirty_ = true;
  emit look_changed();
  update();
}

void DotBand::set_origin_x(qreal v) {
  if (v == origin_x_) return;
  origin_x_ = v;
  dirty_ = true;
  emit look_changed();
  update();
}

void DotBand::set_origin_y(qreal v) {
  if (v == origin_y_) return;
  origin_y_ = v;
  dirty_ = true;
  emit look_changed();
  update();
}

void DotBand::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) {
    dirty_ = true;
    update();
  }
}

QImage DotBand::band_image(QSize pixels, double scale, QPointF origin, const QColor& color) {
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (pixels.isEmpty() || color.alpha() == 0) return out;
  // One tile at device pixels, then the band filled with it from the sheet's origin.
  const int tile_px = static_cast<int>(std::lround(tile * scale));
  QImage cell(tile_px, tile_px, QImage::Format_ARGB32_Premultiplied);
  cell.fill(Qt::transparent);
  {
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.scale(static_cast<double>(tile_px) / tile, static_cast<double>(tile_px) / tile);
    p.drawEllipse(QPointF(12, 12), 1.0, 1.0);
  }
  QPainter p(&out);
  QBrush brush(cell);
  const double phase_x = std::fmod(origin.x() * scale, tile_px);
  const double phase_y = std::fmod(origin.y() * scale, tile_px);
  brush.setTransform(QTransform::fromTranslate(std::round(phase_x), std::round(phase_y)));
  p.fillRect(QRect(QPoint(0, 0), pixels), brush);
  return out;
}

QSGNode* DotBand::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(static_cast<int>(std::ceil(width() * scale - 1e-6)),
                     static_cast<int>(std::ceil(height() * scale - 1e-6)));
  if (pixels.isEmpty() || color_.alpha() == 0) {
    delete node;
    texture_key_ = 0;
    image_ = QImage();
    return nullptr;
  }
  if (dirty_ || image_.size() != pixels) {
    image_ = band_image(pixels, scale, QPointF(origin_x_, origin_y_), color_);
    dirty_ = false;
  }
  node = image_node_showing(window(), node, image_, texture_key_);
  node->setRect(QRectF(0, 0, image_.width() / scale, image_.height() / scale));
  return node;
}

}  // namespace qm::renderer
