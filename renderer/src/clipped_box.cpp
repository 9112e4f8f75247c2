/*
 * Turns a box's fill, border and rounded clip into a flat list of coloured rectangles for the
 * scene graph. A setter that sees a real change emits box_changed, which the constructor ties to
 * update(); updatePaintNode then rebuilds the list from the current members. Fill pieces are
 * listed before border pieces, and later children paint over earlier ones, so that order keeps the
 * border on top.
 */
#include "clipped_box.hpp"

#include "qm/renderer/rounded_clip.hpp"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <cmath>
#include <vector>

namespace qm::renderer {

ClippedBox::ClippedBox(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  connect(this, &ClippedBox::box_changed, this, [this] { update(); });
}

void ClippedBox::set_color(const QColor& v) {
  if (v == color_) return;
  color_ = v;
  emit box_changed();
}

void ClippedBox::set_border_width(qreal v) {
  // NaN never equals itself, so without the finite test it would count as a change on every call.
  if (!std::isfinite(v) || v == border_width_) return;
  border_width_ = v;
  emit box_changed();
}

void ClippedBox::set_border_color(const QColor& v) {
  if (v == border_color_) return;
  border_color_ = v;
  emit box_changed();
}

void ClippedBox::set_clip_rect(const QRectF& v) {
  if (v == clip_rect_) return;
  clip_rect_ = v;
  emit box_changed();
}

void ClippedBox::set_clip_radius(qreal v) {
  if (!std::isfinite(v) || v == clip_radius_) return;
  clip_radius_ = v;
  emit box_changed();
}

void ClippedBox::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // The clip lies in the parent's coordinates: a move changes what it cuts.
  update();
}

QSGNode* ClippedBox::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // A plain node holding one rectangle node per part, reused between frames.
  QSGNode* root = old ? old : new QSGNode;
  std::vector<std::pair<ClipBox, QColor>> pieces;
  const double w = width(), h = height();
  // Pieces are in the item's own coordinates: with the item at x = 30, a clip starting at 50
  // starts at 20 here.
  const QRectF clip_in_item = clip_rect_.translated(-position());
  const ClipBox clip = clip_rect_.isEmpty()
                           ? ClipBox{}
                           : ClipBox{clip_in_item.x(), clip_in_item.y(), clip_in_item.width(), clip_in_item.height()};
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const double row = dpr > 0 ? 1 / dpr : 1.0;
  const auto add = [&](const ClipBox& box, const QColor& colour) {
    if (colour.alpha() == 0) return;
    for (const ClipBox& part : rounded_clip_parts(box, clip, clip_radius_, row)) pieces.emplace_back(part, colour);
  };
  if (w > 0 && h > 0) {
    add({0, 0, w, h}, color_);
    // Capped at half of each side so opposite strips cannot overlap: a 10 by 4 box with border 3
    // gets b = 2.
    const double b = std::min({border_width_, w / 2, h / 2});
    if (b > 0) {
      add({0, 0, w, b}, border_color_);
      add({0, h - b, w, b}, border_color_);
      // The sides stop short of the top and bottom strips, so a translucent border is not blended
      // twice at the corners.
      add({0, b, b, h - 2 * b}, border_color_);
      add({w - b, b, b, h - 2 * b}, border_color_);
    }
  }
  QSGNode* child = root->firstChild();
  for (const auto& [part, colour] : pieces) {
    auto* node = static_cast<QSGRectangleNode*>(child);
    const bool made = !node;
    if (made) node = window()->createRectangleNode();
    node->setRect(QRectF(part.x, part.y, part.width, part.height));
    node->setColor(colour);
    // Joins the scene complete: the software renderer reads it at once.
    if (made) root->appendChildNode(node);
    child = node->nextSibling();
  }
  // Nodes left from a frame with more pieces would still be drawn.
  while (child) {
    QSGNode* next = child->nextSibling();
    root->removeChildNode(child);
    delete child;
    child = next;
  }
  return root;
}

}  // namespace qm::renderer
