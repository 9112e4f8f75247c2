#pragma once
// An SVG icon rendered at the item's exact pixel size and tinted with one
// colour; rendered images are shared through a cache.

#include <QColor>
#include <QImage>
#include <QQuickItem>

#include <functional>
#include <QtQml/qqmlregistration.h>

#include "pixel_snap.hpp"

namespace qm::renderer {

class TintedIcon : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A Lucide icon name ("plus"), looked up as ":/qm/icons/<name>.svg".
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY iconChanged)
  // Any SVG resource path; used instead of `name` when set.
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY iconChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY iconChanged)
  // Off: the SVG keeps its own colours (the logo).
  Q_PROPERTY(bool tinted READ tinted WRITE setTinted NOTIFY iconChanged)
  Q_PROPERTY(QString accessible_name READ accessibleName WRITE setAccessibleName NOTIFY iconChanged)

public:
  explicit TintedIcon(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void setName(const QString& v);
  QString source() const { return source_; }
  void setSource(const QString& v);
  QColor color() const { return color_; }
  void setColor(const QColor& v);
  bool tinted() const { return tinted_; }
  void setTinted(bool v);
  QString accessibleName() const { return accessible_name_; }
  void setAccessibleName(const QString& v);

  // The image the item shows at the given pixel size (empty when the SVG is missing).
  static QImage icon_image(const QString& path, QSize pixels, const QColor& tint, bool tinted);
  // Makes, on any thread, the icon_image this item draws now (render_ahead).
  std::function<void()> image_job() const;

signals:
  void iconChanged();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
  QString path() const;
  QString name_, source_, accessible_name_;
  QColor color_ = Qt::black;
  bool tinted_ = true;
  qint64 texture_key_ = 0;
  PixelSnapWatch snap_;
};

}  // namespace qm::renderer
