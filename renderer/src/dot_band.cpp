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

// A new origin or size only shows another part of the kept sheet.
void DotBand::set_origin_x(qreal v) {
  if (v == origin_x_) return;
  origin_x_ = v;
  emit look_changed();
  update();
}

void DotBand::set_origin_y(qreal v) {
  if (v == origin_y_) return;
  origin_y_ = v;
  emit look_changed();
  update();
}

void DotBand::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) update();
}

QPoint DotBand::sheet_offset(double scale, QPointF origin) {
  // band_image moves the tiles by the rounded phase: the band's pixel (x, y)
  // is the sheet's (x - phase, y - phase) taken modulo the tile.
  const int tile_px = static_cast<int>(std::lround(tile * scale));
  if (tile_px <= 0) return {};
  const auto offset = [&](double o) {
    const int phase = static_cast<int>(std::round(std::fmod(o * scale, tile_px)));
    return ((-phase) % tile_px + tile_px) % tile_px;
  };
  return {offset(origin.x()), offset(origin.y())};
}

QSize DotBand::sheet_size(QSize pixels, double scale) {
  const int tile_px = std::max(1, static_cast<int>(std::lround(tile * scale)));
  constexpr int step = 256;
  const auto room = [&](int n) { return (n + tile_px + step - 1) / step * step; };
  return {room(pixels.width()), room(pixels.height())};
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
    sheet_ = QImage();
    return nullptr;
  }
  const QSize needed(pixels.width() + static_cast<int>(std::lround(tile * scale)),
                     pixels.height() + static_cast<int>(std::lround(tile * scale)));
  if (dirty_ || sheet_scale_ != scale || sheet_.width() < needed.width() || sheet_.height() < needed.height()) {
    sheet_ = band_image(sheet_size(pixels, scale), scale, QPointF(0, 0), color_);
    sheet_scale_ = scale;
    dirty_ = false;
  }
  node = image_node_showing(window(), node, sheet_, texture_key_);
  node->setSourceRect(QRectF(sheet_offset(scale, QPointF(origin_x_, origin_y_)), QSizeF(pixels)));
  node->setRect(QRectF(0, 0, pixels.width() / scale, pixels.height() / scale));
  return node;
}

}  // namespace qm::renderer
