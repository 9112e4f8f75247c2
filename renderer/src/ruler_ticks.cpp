/*
 * Draws a ruler's tick marks, one rectangle node each, along a horizontal or vertical axis. The
 * setters go through change(), which asks for a repaint; updatePaintNode() then works out every
 * tick from its index with tick() and alters only the nodes that differ.
 */
#include "qm/renderer/ruler_ticks.hpp"

#include <QQuickWindow>
#include <QSGRectangleNode>
#include <algorithm>
#include <climits>
#include <cmath>

namespace qm::renderer {

RulerTicks::RulerTicks(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

template <class T>
void RulerTicks::change(T& field, const T& value) {
  if (field == value) return;
  field = value;
  emit ticks_changed();
  update();
}

void RulerTicks::set_count(int v) { change(count_, v); }
void RulerTicks::set_minor_step(int v) { change(minor_step_, v); }
void RulerTicks::set_major_step(int v) { change(major_step_, v); }
void RulerTicks::set_output_size(int v) { change(output_size_, v); }
void RulerTicks::set_length(qreal v) { change(length_, v); }
void RulerTicks::set_vertical(bool v) { change(vertical_, v); }
void RulerTicks::set_major_color(const QColor& c) { change(major_color_, c); }
void RulerTicks::set_minor_color(const QColor& c) { change(minor_color_, c); }

// A negative count draws nothing, and max_ticks bounds the nodes made for a huge one.
int RulerTicks::drawn_count() const { return std::clamp(count_, 0, max_ticks); }

RulerTicks::Tick RulerTicks::tick(int i) const {
  // The first tick lies one step in, not at zero. The product is taken in double, as it could
  // overflow an int; values past INT_MAX all end up on that one value.
  const double raw = static_cast<double>(minor_step_) * (i + 1);
  const int value = raw >= INT_MAX ? INT_MAX : static_cast<int>(raw);
  bool major = false;
  // A major step of 0 means no major ticks, and the test keeps the remainder from dividing by
  // zero.
  if (major_step_ != 0) {
    int r = value % major_step_;
    if (r < 0) r += std::abs(major_step_);
    major = r == 0;
  }
  // Scales output units to item units: with value 100, output size 1000 and length 500, the tick
  // sits at 50.
  const float pos = static_cast<float>(static_cast<double>(value) / output_size_ * length_);
  // Both kinds end at the same edge, 17 + 7 = 20 + 4 = 24; major ticks just start earlier.
  const qreal across = major ? 17 : 20;
  const qreal depth = major ? 7 : 4;
  Tick t;
  t.major = major;
  t.rect = vertical_ ? QRectF(across, pos, depth, 1) : QRectF(pos, across, 1, depth);
  return t;
}

QSGNode* RulerTicks::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QSGNode* root = old ? old : new QSGNode;
  const int n = drawn_count();
  // Keep the child nodes, add or drop at the end.
  int have = root->childCount();
  while (have > n) {
    QSGNode* last = root->lastChild();
    root->removeChildNode(last);
    delete last;
    --have;
  }
  QSGNode* child = root->firstChild();
  for (int i = 0; i < n; ++i) {
    QSGRectangleNode* rect;
    if (child) {
      // The cast holds because this method adds nothing but rectangle nodes to the root.
      rect = static_cast<QSGRectangleNode*>(child);
      child = child->nextSibling();
    } else {
      rect = window()->createRectangleNode();
      root->appendChildNode(rect);
    }
    const Tick t = tick(i);
    // Untouched ticks keep their geometry and material.
    if (rect->rect() != t.rect) rect->setRect(t.rect);
    // Chosen anew on each paint, since a changed step can turn a kept node from minor to major.
    const QColor& colour = t.major ? major_color_ : minor_color_;
    if (rect->color() != colour) rect->setColor(colour);
  }
  return root;
}

}  // namespace qm::renderer
