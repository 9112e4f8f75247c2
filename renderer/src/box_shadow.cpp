#include "box_shadow.hpp"

#include "image_node.hpp"

#include "qm/renderer/box_shadow_image.hpp"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace qm::renderer {

namespace {
BoxShadowCache& shadow_cache() {
  static BoxShadowCache cache;
  return cache;
}
}  // namespace

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  connect(this, &BoxShadow::styleChanged, this, &QQuickItem::update);
}

void BoxShadow::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  emit styleChanged();
}

void BoxShadow::changed(qreal& field, qreal v) {
  // A non-finite length from a binding keeps the previous shadow.
  if (!std::isfinite(v) || v == field) return;
  field = v;
  emit styleChanged();
}

void BoxShadow::setBlur(qreal v) { changed(blur_, std::max<qreal>(v, 0)); }
void BoxShadow::setSpread(qreal v) { changed(spread_, v); }
void BoxShadow::setOffsetX(qreal v) { changed(offset_x_, v); }
void BoxShadow::setOffsetY(qreal v) { changed(offset_y_, v); }
void BoxShadow::setRadius(qreal v) { changed(radius_, v); }
void BoxShadow::setInset(bool v) {
  if (v == inset_) return;
  inset_ = v;
  emit styleChanged();
}

void BoxShadow::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) update();
}

QSGNode* BoxShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  BoxShadowStyle style;
  style.width = static_cast<float>(width());
  style.height = static_cast<float>(height());
  const QRgb c = color_.rgba();
  style.rgba = (std::uint32_t(qRed(c)) << 24) | (std::uint32_t(qGreen(c)) << 16) |
               (std::uint32_t(qBlue(c)) << 8) | std::uint32_t(qAlpha(c));
  style.blur = static_cast<float>(blur_);
  style.radii = {float(radius_), float(radius_), float(radius_), float(radius_)};
  style.spread = static_cast<float>(spread_);
  style.offset_x = static_cast<float>(offset_x_);
  style.offset_y = static_cast<float>(offset_y_);
  style.inset = inset_;

  QImage image;
  if (box_shadow_drawn(style, scale))
    if (auto key = box_shadow_key(style, scale)) image = shadow_cache().lookup(*key);
  if (image.isNull()) {
    delete node;
    texture_key_ = 0;
    return nullptr;
  }
  node = image_node_showing(window(), node, image, texture_key_);
  const QPointF origin = box_shadow_origin(style, scale) / scale;
  node->setRect(QRectF(origin, QSizeF(image.width() / scale, image.height() / scale)));
  return node;
}

}  // namespace qm::renderer
