#pragma once
// MarkShape: the outline of one mark, given as path text (M, L, C, Z) in the
// pixels of a view box, fitted into the item with one uniform scale, centred.
// The stroke keeps its width whatever the scale, with round caps and joins;
// the fill uses the non-zero rule; nothing is clipped to the item. The shape
// and, when shown, the selection outline are painted opaque into one image,
// so the opacity of the mark applies to the whole as one group (a highlighter
// crossing itself shows no darker blobs) and every back end shows the same
// pixels. A path that grows by appending commands is read and painted by its
// new tail only, and the picture is shown in tiles, so only the tiles the
// tail touched are uploaded again and repainted on screen. The path may also
// come from a string property of another object (`feed`, `feed_property`),
// read in C++ on its change signal: a stroke being drawn changes it on every
// move, and as a script value each long text would add to the script heap.

#include <QColor>
#include <QImage>
#include <QMetaProperty>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QRegion>
#include <QSGImageNode>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "qm/core/mark_path.hpp"

namespace qm::renderer {

// A long stroke reaches the rasteriser in pieces of about this many points,
// each cut inside a segment chosen within the window after that count.
inline constexpr std::size_t stroke_piece_commands = 256;
inline constexpr std::size_t stroke_piece_window = 64;
// ... and at most about this long, in item pixels.
inline constexpr double stroke_piece_length = 512;

struct StrokePiece {
  // Round: whole subpaths, stroked with round caps. Flat: a part of one long
  // subpath, stroked with flat ends at its cuts. Cap: the round ends of a cut
  // subpath, filled.
  enum Kind { Round, Flat, Cap } kind = Round;
  QPainterPath path;
};

// Splits `path` (moves, lines and curves) stroked `width` wide into pieces
// whose strokes, summed, cover what the whole path's stroke covers.
void split_stroke(const QPainterPath& path, double width, std::vector<StrokePiece>& out);
// Whether `path` is stroked in pieces: more points or more length than one piece holds, by some margin.
bool is_long_stroke(const QPainterPath& path);

// The commands as a path (non-zero fill) and the bounds of its points.
QPainterPath painter_path(const core::PathParse& parsed, QRectF* bounds = nullptr);
// The map of a path's view box into an item of `item` size: one uniform
// scale, centred; without a view box (a side of 0 or less) the path's own
// bounds are fitted instead, and a path flat on one axis scales by the other.
QTransform fit_path(const QRectF& view, const QRectF& path_bounds, const QSizeF& item);

// How an outline is inked: its stroke in item pixels, round caps and joins,
// and the fill under it (non-zero rule).
struct ShapeInk {
  qreal stroke = 1;
  QColor color = Qt::black;
  bool fill = false;
  QColor fill_color = Qt::transparent;
};
struct ShapeStats {
  int largest_piece = 0;     // path elements in the largest piece stroked
  double longest_piece = 0;  // and the longest one's length, item pixels
};
// Paints `fitted` (item coordinates) opaque onto `target`, whose pixels lie
// at `to_device` of the item coordinates, only inside `clip` (device pixels)
// unless that is empty. A long stroke goes to the rasteriser in pieces.
ShapeStats paint_shape(QImage& target, const QTransform& to_device, const QPainterPath& fitted, const ShapeInk& ink,
                       const QRegion& clip = {});

class MarkShape : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString path READ path WRITE set_path NOTIFY look_changed)
  Q_PROPERTY(qreal view_width READ view_width WRITE set_view_width NOTIFY look_changed)
  Q_PROPERTY(qreal view_height READ view_height WRITE set_view_height NOTIFY look_changed)
  Q_PROPERTY(qreal stroke_width READ stroke_width WRITE set_stroke_width NOTIFY look_changed)
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY look_changed)
  Q_PROPERTY(bool fill READ fill WRITE set_fill NOTIFY look_changed)
  Q_PROPERTY(QColor fill_color READ fill_color WRITE set_fill_color NOTIFY look_changed)
  Q_PROPERTY(bool outline_shown READ outline_shown WRITE set_outline_shown NOTIFY look_changed)
  Q_PROPERTY(QColor outline_color READ outline_color WRITE set_outline_color NOTIFY look_changed)
  Q_PROPERTY(bool path_ok READ path_ok NOTIFY look_changed)
  Q_PROPERTY(QObject* feed READ feed WRITE set_feed NOTIFY feed_changed)
  Q_PROPERTY(QString feed_property READ feed_property WRITE set_feed_property NOTIFY feed_changed)

public:
  explicit MarkShape(QQuickItem* parent = nullptr);

  QString path() const { return path_; }
  // Ignored while a feed gives the path.
  void set_path(const QString& p);
  QObject* feed() const { return feed_; }
  void set_feed(QObject* f);
  QString feed_property() const { return feed_property_; }
  void set_feed_property(const QString& name);
  qreal view_width() const { return view_w_; }
  void set_view_width(qreal v);
  qreal view_height() const { return view_h_; }
  void set_view_height(qreal v);
  qreal stroke_width() const { return stroke_; }
  void set_stroke_width(qreal v);
  QColor color() const { return color_; }
  void set_color(const QColor& c);
  bool fill() const { return fill_; }
  void set_fill(bool f);
  QColor fill_color() const { return fill_color_; }
  void set_fill_color(const QColor& c);
  bool outline_shown() const { return outline_; }
  void set_outline_shown(bool v);
  QColor outline_color() const { return outline_color_; }
  void set_outline_color(const QColor& c);
  bool path_ok() const { return parsed_.ok; }

  // For tests and the benchmark: commands read so far, how many paints drew
  // only a tail, the painted picture and where its top-left lies in the item.
  Q_INVOKABLE int command_count() const { return static_cast<int>(parsed_.commands.size()); }
  Q_INVOKABLE int tail_paint_count() const { return tail_paints_; }
  // Tile pictures handed to the renderer so far.
  Q_INVOKABLE int tile_upload_count() const { return tile_uploads_; }
  // Path elements in the largest piece the last whole paint gave the rasteriser.
  Q_INVOKABLE int largest_stroke_piece() const { return largest_piece_; }
  // ... and the length of the longest, in item pixels.
  Q_INVOKABLE double longest_stroke_piece() const { return longest_piece_; }
  QImage picture() const { return image_; }
  QPointF picture_origin() const { return image_origin_; }
  // The path's transform into item coordinates (scale, then offset).
  QTransform fit() const;

  // What a whole picture is painted from.
  struct PictureKey {
    QString path;
    QTransform fit;
    double scale = 0;
    QPointF origin;
    QSize px;
    qreal stroke = 0;
    QColor color, fill_color;
    bool fill = false;
    bool outline = false;
    QColor outline_color;
    QSizeF size;
    bool operator==(const PictureKey&) const = default;
  };

signals:
  void look_changed();
  void feed_changed();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

private slots:
  void pull_feed();

private:
  void apply_path(const QString& p);
  void rewire_feed();
  void restyle();
  void append_commands(std::size_t from);
  QRectF needed_rect(const QTransform& t) const;
  void paint_all(double scale, const QTransform& t);
  static std::optional<QImage> shared_picture(const PictureKey& key);
  static void keep_picture(const PictureKey& key, const QImage& image);
  // Returns the picture's pixels the tail painted over.
  QRect paint_tail(double scale, const QTransform& t);
  QSGNode* show_tiles(QSGNode* root, const QRect& changed, bool all);

  QString path_;
  QPointer<QObject> feed_;
  QString feed_property_;
  QMetaProperty feed_meta_;
  QMetaObject::Connection feed_link_;
  std::string text_;
  // Control points' bounds of qpath_, kept as commands are added.
  QRectF path_bounds_;
  core::PathParse parsed_;
  QPainterPath qpath_;
  std::size_t painted_commands_ = 0;  // commands already in the image
  qreal view_w_ = 0, view_h_ = 0, stroke_ = 1;
  QColor color_ = Qt::black, fill_color_ = Qt::transparent, outline_color_ = Qt::transparent;
  bool fill_ = false, outline_ = false;

  bool full_dirty_ = true;
  bool grown_ = false;
  QImage image_;
  QPointF image_origin_;
  double image_scale_ = 0;
  QTransform image_fit_;
  int tail_paints_ = 0;
  int tile_uploads_ = 0;
  int largest_piece_ = 0;
  double longest_piece_ = 0;
  // One image node per tile of the picture; null while the tile is empty.
  struct Tile {
    QRect px;
    QSGImageNode* node = nullptr;
  };
  std::vector<Tile> tiles_;
  QSize tiled_size_;
};

}  // namespace qm::renderer
