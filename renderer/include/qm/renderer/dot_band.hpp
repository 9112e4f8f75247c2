#pragma once
// DotBand: one band of the desk's dotted sheet. The sheet is a 24 px tile with
// one dot of radius 1 at its centre, tinted with `color`; `origin_x/origin_y`
// say where the sheet's first tile starts in the band's coordinates, so bands
// cut from the same sheet line up dot for dot. The band is drawn as cells of
// one small square of tiles, so no band-sized image is ever filled.

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qm::renderer {

class DotBand : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY look_changed)
  Q_PROPERTY(qreal origin_x READ origin_x WRITE set_origin_x NOTIFY look_changed)
  Q_PROPERTY(qreal origin_y READ origin_y WRITE set_origin_y NOTIFY look_changed)

public:
  static constexpr int tile = 24;

  explicit DotBand(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void set_color(const QColor& c);
  qreal origin_x() const { return origin_x_; }
  void set_origin_x(qreal v);
  qreal origin_y() const { return origin_y_; }
  void set_origin_y(qreal v);

  // The band's picture at `pixels` for a device pixel ratio `scale`.
  static QImage band_image(QSize pixels, double scale, QPointF origin, const QColor& color);
  // Where the band's picture starts in a sheet drawn from origin (0, 0): the
  // band at `pixels` is that sheet's rectangle (offset, pixels) when the sheet
  // is at least `pixels` plus one tile in each direction.
  static QPoint sheet_offset(double scale, QPointF origin);
  // The side of the square sheet drawn for any band: a whole number of tiles,
  // one tile more than a cell.
  static int sheet_side(double scale);
  // One cell of a band: the part of the band at `target` (device pixels in the
  // band) shows the sheet's rectangle `source` of the same size.
  struct Cell {
    QRect target;
    QRect source;
  };
  // The cells that cover a band of `pixels` cut from the sheet at `origin`.
  static QList<Cell> cells(QSize pixels, double scale, QPointF origin);
  // The square sheet (sheet_side) for `scale` and `color`, drawn from origin
  // (0, 0): kept process-wide for the last few looks, so bands of one look
  // share it and it can be drawn on another thread before the first frame.
  // Safe from any thread; a sheet being drawn is waited for, not drawn twice.
  static QImage sheet(double scale, const QColor& color);
  // Whether the sheet of that look is kept (made or being made).
  static bool sheet_kept(double scale, const QColor& color);
  // Draws the sheet this band will show now, for a thread other than the UI
  // thread (render_ahead); empty when the band shows nothing.
  std::function<void()> sheet_job() const;

signals:
  void look_changed();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

private:
  QColor color_ = Qt::transparent;
  qreal origin_x_ = 0, origin_y_ = 0;
  QImage sheet_;  // drawn from origin (0, 0); every cell shows a part of it
  double sheet_scale_ = 0;
  bool dirty_ = true;
};

}  // namespace qm::renderer
