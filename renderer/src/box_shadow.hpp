#pragma once
// A blurred rounded-rectangle shadow under (or inside) the item's box, drawn
// from a shared image cache.

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qm::renderer {

struct BoxShadowKey;
class BoxShadowCache;

// The images every shadow item is drawn from.
BoxShadowCache& box_shadow_cache();

class BoxShadow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
  Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY styleChanged)
  Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY styleChanged)
  Q_PROPERTY(qreal offset_x READ offsetX WRITE setOffsetX NOTIFY styleChanged)
  Q_PROPERTY(qreal offset_y READ offsetY WRITE setOffsetY NOTIFY styleChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY styleChanged)
  Q_PROPERTY(bool inset READ inset WRITE setInset NOTIFY styleChanged)

public:
  explicit BoxShadow(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& c);
  qreal blur() const { return blur_; }
  void setBlur(qreal v);
  qreal spread() const { return spread_; }
  void setSpread(qreal v);
  qreal offsetX() const { return offset_x_; }
  void setOffsetX(qreal v);
  qreal offsetY() const { return offset_y_; }
  void setOffsetY(qreal v);
  qreal radius() const { return radius_; }
  void setRadius(qreal v);
  bool inset() const { return inset_; }
  void setInset(bool v);

  // The cache key of the image this item draws now (whole pixels), if it draws one.
  std::optional<BoxShadowKey> image_key() const;

signals:
  void styleChanged();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

private:
  void changed(qreal& field, qreal v);
  QColor color_ = Qt::transparent;
  qreal blur_ = 0, spread_ = 0, offset_x_ = 0, offset_y_ = 0, radius_ = 0;
  bool inset_ = false;
  qint64 texture_key_ = 0;
};

}  // namespace qm::renderer
