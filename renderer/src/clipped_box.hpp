#pragma once
// A filled box with an optional border that ends at a rounded rectangle given
// in its parent's coordinates: the page sheet under a zoomed preview, which
// must not show past the card's rounded corners. Drawn as rows of plain
// rectangles there (rounded_clip.hpp), so it costs no offscreen layer. The
// fill covers the whole box and the border lies above it.
#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qm::renderer {

class ClippedBox : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY box_changed)
  Q_PROPERTY(qreal border_width READ border_width WRITE set_border_width NOTIFY box_changed)
  Q_PROPERTY(QColor border_color READ border_color WRITE set_border_color NOTIFY box_changed)
  Q_PROPERTY(QRectF clip_rect READ clip_rect WRITE set_clip_rect NOTIFY box_changed)
  Q_PROPERTY(qreal clip_radius READ clip_radius WRITE set_clip_radius NOTIFY box_changed)

public:
  explicit ClippedBox(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void set_color(const QColor& v);
  qreal border_width() const { return border_width_; }
  void set_border_width(qreal v);
  QColor border_color() const { return border_color_; }
  void set_border_color(const QColor& v);
  QRectF clip_rect() const { return clip_rect_; }
  void set_clip_rect(const QRectF& v);
  qreal clip_radius() const { return clip_radius_; }
  void set_clip_radius(qreal v);

signals:
  void box_changed();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

private:
  QColor color_ = Qt::white;
  qreal border_width_ = 0;
  QColor border_color_ = Qt::transparent;
  QRectF clip_rect_;
  qreal clip_radius_ = 0;
};

}  // namespace qm::renderer
