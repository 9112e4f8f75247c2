/*
 * Fills what lies between the item's bounds and a rounded rectangle inscribed in them, and
 * repaints through maskChanged when the colour or radius changes.
 */
#include "corner_mask.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qm::renderer {

CornerMask::CornerMask(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &CornerMask::maskChanged, this, [this] { update(); });
}

void CornerMask::setColor(const QColor& v) {
  if (v == color_) return;
  color_ = v;
  emit maskChanged();
}

void CornerMask::setRadius(qreal v) {
  if (!std::isfinite(v) || v == radius_) return;
  radius_ = v;
  emit maskChanged();
}

void CornerMask::paint(QPainter* painter) {
  // Half the shorter side is the largest radius that fits: on a 40 by 20 item, 15 becomes 10. A
  // negative radius becomes 0 and paints nothing.
  const qreal r = std::clamp<qreal>(radius_, 0, std::min(width(), height()) / 2);
  if (r <= 0 || color_.alpha() == 0) return;
  QPainterPath outside;
  outside.addRect(QRectF(0, 0, width(), height()));
  QPainterPath inside;
  inside.addRoundedRect(QRectF(0, 0, width(), height()), r, r);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(outside.subtracted(inside), color_);
}

}  // namespace qm::renderer
