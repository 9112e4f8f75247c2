#pragma once
// Paints the area outside a rounded rectangle in one colour, so content under
// it looks clipped to rounded corners (Qt Quick clips only to rectangles).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qm::renderer {

class CornerMask : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY maskChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY maskChanged)

public:
  explicit CornerMask(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& v);
  qreal radius() const { return radius_; }
  void setRadius(qreal v);
  void paint(QPainter* painter) override;

signals:
  void maskChanged();

private:
  QColor color_ = Qt::transparent;
  qreal radius_ = 0;
};

}  // namespace qm::renderer
