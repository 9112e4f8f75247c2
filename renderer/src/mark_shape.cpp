#include "qm/renderer/mark_shape.hpp"

#include "image_node.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <mutex>
#include <optional>

namespace qm::renderer {

namespace {

// The selection outline lies 5 px outside the box; its 1.5 px line reaches 0.75 further.
constexpr double outline_gap = 5;
// Room added round a growing path so its next moves usually land inside the picture.
constexpr double growth_room = 64;
// Tiles of the picture, in its pixels: a tail's paint uploads and repaints
// only the few it touched, not the whole stroke's picture.
constexpr int tile_px = 128;

QPointF qp(core::Point p) { return {p.x, p.y}; }

// One parsed command onto `path`; a line or curve before any move starts at the origin.
void add_command(QPainterPath& path, const core::PathCommand& c) {
  switch (c.op) {
    case core::PathOp::Move: path.moveTo(qp(c.p[0])); break;
    case core::PathOp::Line:
      if (path.elementCount() == 0) path.moveTo(0, 0);
      path.lineTo(qp(c.p[0]));
      break;
    case core::PathOp::Cubic:
      if (path.elementCount() == 0) path.moveTo(0, 0);
      path.cubicTo(qp(c.p[0]), qp(c.p[1]), qp(c.p[2]));
      break;
    case core::PathOp::Close: path.closeSubpath(); break;
  }
}

// Sizes that differ by float noise only (a dragged mark's box, computed anew
// from moved points on every move) fit the path the same, to a thousandth of a pixel.
bool nearly(qreal a, qreal b) { return std::fabs(a - b) <= 1e-5 * std::max({qreal(1), std::fabs(a), std::fabs(b)}); }

// Paths whose commands agree and whose numbers differ by rounding only (two
// decimals of a pixel) draw the same picture.
bool same_drawing(const core::PathParse& a, const core::PathParse& b) {
  if (!a.ok || !b.ok || a.commands.size() != b.commands.size() || a.commands.empty()) return false;
  constexpr float rounding = 0.0201f;
  for (std::size_t i = 0; i < a.commands.size(); ++i) {
    const core::PathCommand& x = a.commands[i];
    const core::PathCommand& y = b.commands[i];
    if (x.op != y.op) return false;
    const int points = x.op == core::PathOp::Cubic ? 3 : x.op == core::PathOp::Close ? 0 : 1;
    for (int k = 0; k < points; ++k)
      if (!(std::fabs(x.p[k].x - y.p[k].x) <= rounding && std::fabs(x.p[k].y - y.p[k].y) <= rounding)) return false;
  }
  return true;
}

}  // namespace

MarkShape::MarkShape(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void MarkShape::restyle() {
  full_dirty_ = true;
  emit look_changed();
  update();
}

void MarkShape::set_path(const QString& p) {
  if (!feed_) apply_path(p);
}

void MarkShape::set_feed(QObject* f) {
  if (f == feed_) return;
  feed_ = f;
  rewire_feed();
  emit feed_changed();
}

void MarkShape::set_feed_property(const QString& name) {
  if (name == feed_property_) return;
  feed_property_ = name;
  rewire_feed();
  emit feed_changed();
}

void MarkShape::rewire_feed() {
  QObject::disconnect(feed_link_);
  feed_meta_ = QMetaProperty();
  if (!feed_ || feed_property_.isEmpty()) return;
  const int index = feed_->metaObject()->indexOfProperty(feed_property_.toUtf8().constData());
  if (index < 0) return;
  feed_meta_ = feed_->metaObject()->property(index);
  if (feed_meta_.hasNotifySignal())
    feed_link_ = QObject::connect(feed_, feed_meta_.notifySignal(), this,
                                  metaObject()->method(metaObject()->indexOfSlot("pull_feed()")));
  pull_feed();
}

void MarkShape::pull_feed() {
  if (feed_ && feed_meta_.isValid()) apply_path(feed_meta_.read(feed_).toString());
}

void MarkShape::apply_path(const QString& p) {
  if (p == path_) return;
  std::string next = p.toStdString();
  const bool grows = parsed_.ok && next.size() > text_.size() && next.compare(0, text_.size(), text_) == 0;
  path_ = p;
  if (grows) {
    grown_ = true;
    const std::size_t before = parsed_.commands.size();
    core::parse_path_tail(next, parsed_.end, parsed_);
    text_ = std::move(next);
    append_commands(before);
  } else {
    text_ = std::move(next);
    core::PathParse fresh = core::parse_path(text_);
    if (same_drawing(fresh, parsed_)) {
      // A mark dragged across the slide gets its path anew on every move, the
      // same but for the last digit here and there: its picture stays.
      parsed_ = std::move(fresh);
      emit look_changed();
      return;
    }
    parsed_ = std::move(fresh);
    qpath_ = QPainterPath();
    qpath_.setFillRule(Qt::WindingFill);
    path_bounds_ = QRectF();
    painted_commands_ = 0;
    full_dirty_ = true;
    append_commands(0);
  }
  emit look_changed();
  update();
}

void MarkShape::append_commands(std::size_t from) {
  if (!parsed_.ok) {
    qpath_ = QPainterPath();
    path_bounds_ = QRectF();
    full_dirty_ = true;
    return;
  }
  const int first_element = qpath_.elementCount();
  for (std::size_t i = from; i < parsed_.commands.size(); ++i) add_command(qpath_, parsed_.commands[i]);
  // The bounds grow with the new elements only (the last is re-read: a move may have replaced it).
  for (int i = std::max(first_element - 1, 0); i < qpath_.elementCount(); ++i) {
    const QPainterPath::Element e = qpath_.elementAt(i);
    if (i == 0) {
      path_bounds_ = QRectF(e.x, e.y, 0, 0);
      continue;
    }
    const double left = std::min(path_bounds_.left(), e.x), top = std::min(path_bounds_.top(), e.y);
    const double right = std::max(path_bounds_.right(), e.x), bottom = std::max(path_bounds_.bottom(), e.y);
    path_bounds_ = QRectF(left, top, right - left, bottom - top);
  }
}

void MarkShape::set_view_width(qreal v) {
  if (v == view_w_) return;
  const bool seen = nearly(v, view_w_);
  view_w_ = v;
  if (!seen) restyle();
}
void MarkShape::set_view_height(qreal v) {
  if (v == view_h_) return;
  const bool seen = nearly(v, view_h_);
  view_h_ = v;
  if (!seen) restyle();
}
void MarkShape::set_stroke_width(qreal v) {
  if (v == stroke_) return;
  stroke_ = v;
  restyle();
}
void MarkShape::set_color(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  restyle();
}
void MarkShape::set_fill(bool f) {
  if (f == fill_) return;
  fill_ = f;
  restyle();
}
void MarkShape::set_fill_color(const QColor& c) {
  if (c == fill_color_) return;
  fill_color_ = c;
  restyle();
}
void MarkShape::set_outline_shown(bool v) {
  if (v == outline_) return;
  outline_ = v;
  restyle();
}
void MarkShape::set_outline_color(const QColor& c) {
  if (c == outline_color_) return;
  outline_color_ = c;
  restyle();
}

void MarkShape::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (!nearly(now.width(), before.width()) || !nearly(now.height(), before.height())) {
    full_dirty_ = true;
    update();
  }
}

QTransform fit_path(const QRectF& view_box, const QRectF& path_bounds, const QSizeF& item) {
  QRectF view = view_box;
  if (!(view.width() > 0 && view.height() > 0)) view = path_bounds;
  const double w = item.width(), h = item.height();
  if (!(view.width() > 0) || !(view.height() > 0)) {
    // A path without extent on one axis (a straight line) scales by the other.
    const double k = view.width() > 0 ? w / view.width() : view.height() > 0 ? h / view.height() : 1;
    return QTransform(k, 0, 0, k, (w - view.width() * k) / 2 - view.x() * k, (h - view.height() * k) / 2 - view.y() * k);
  }
  const double k = std::min(w / view.width(), h / view.height());
  return QTransform(k, 0, 0, k, (w - view.width() * k) / 2 - view.x() * k, (h - view.height() * k) / 2 - view.y() * k);
}

QPainterPath painter_path(const core::PathParse& parsed, QRectF* bounds) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (bounds) *bounds = QRectF();
  if (!parsed.ok) return path;
  for (const core::PathCommand& c : parsed.commands) add_command(path, c);
  if (bounds && path.elementCount() > 0) {
    double left = path.elementAt(0).x, right = left, top = path.elementAt(0).y, bottom = top;
    for (int i = 1; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      left = std::min(left, e.x);
      right = std::max(right, e.x);
      top = std::min(top, e.y);
      bottom = std::max(bottom, e.y);
    }
    *bounds = QRectF(left, top, right - left, bottom - top);
  }
  return path;
}

QTransform MarkShape::fit() const {
  return fit_path(QRectF(0, 0, view_w_, view_h_), path_bounds_, QSizeF(width(), height()));
}

QRectF MarkShape::needed_rect(const QTransform& t) const {
  QRectF r;
  if (!qpath_.isEmpty()) {
    // Round joins never reach further than half the stroke; the extra pixel is anti-aliasing.
    const double pad = stroke_ / 2 + 1;
    // The fit only scales and moves, so the mapped bounds are the bounds of the mapped path.
    r = t.mapRect(path_bounds_).adjusted(-pad, -pad, pad, pad);
  }
  if (outline_) {
    const double pad = outline_gap + 1;
    r = r.united(QRectF(-pad, -pad, width() + 2 * pad, height() + 2 * pad));
  }
  return r;
}

namespace {

QPen stroke_pen(const QColor& color, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
  QPen pen(color, width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// The half disc that rounds a stroke's end at `c`, on the side `away` points to.
QPainterPath half_disc(QPointF c, QPointF away, double r) {
  QPainterPath out;
  // Qt's arc angles turn counter-clockwise with y up.
  const double a = std::atan2(-away.y(), away.x()) * 180.0 / std::numbers::pi;
  out.moveTo(c);
  out.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), a - 90, 180);
  out.closeSubpath();
  return out;
}

double length(QPointF d) { return std::hypot(d.x(), d.y()); }

double turn_cosine(QPointF u, QPointF v) {
  const double l = length(u) * length(v);
  return l > 0 ? (u.x() * v.x() + u.y() * v.y()) / l : 1.0;
}

// A cut inside segment k (from pts[k - 1] to pts[k]) near `from`: a segment at
// least a stroke wide with nearly straight neighbours, so that no join pokes
// across the cut; none when the window holds only points on one spot.
std::optional<std::size_t> best_cut(const std::vector<QPointF>& pts, std::size_t from, std::size_t last,
                                    double width) {
  std::optional<std::size_t> best;
  double best_score = -10;
  last = std::min(pts.size() - 1, last);
  for (std::size_t k = std::max<std::size_t>(from, 1); k <= last; ++k) {
    const QPointF seg = pts[k] - pts[k - 1];
    const double l = length(seg);
    if (!(l > 0)) continue;
    const QPointF before = k >= 2 ? pts[k - 1] - pts[k - 2] : seg;
    const QPointF after = k + 1 < pts.size() ? pts[k + 1] - pts[k] : seg;
    const double score = std::min(l / (width + 2), 1.0) + std::min(turn_cosine(before, seg), turn_cosine(seg, after));
    if (score > best_score) {
      best_score = score;
      best = k;
    }
  }
  return best;
}

// The length a path's stroke runs, its jumps between subpaths left out.
double drawn_length(const QPainterPath& path) {
  double run = 0;
  for (int i = 1; i < path.elementCount(); ++i)
    if (path.elementAt(i).type != QPainterPath::MoveToElement)
      run += length(QPointF(path.elementAt(i)) - QPointF(path.elementAt(i - 1)));
  return run;
}

// Past either bound one stroke of the whole polyline would cost more than its pieces.
bool long_polyline(const std::vector<QPointF>& pts) {
  if (pts.size() > stroke_piece_commands + stroke_piece_window) return true;
  double run = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) run += length(pts[i] - pts[i - 1]);
  return run > 4 * stroke_piece_length;
}

}  // namespace

bool is_long_stroke(const QPainterPath& path) {
  if (path.elementCount() > static_cast<int>(stroke_piece_commands + stroke_piece_window)) return true;
  double run = 0;
  for (int i = 1; i < path.elementCount(); ++i) run += length(QPointF(path.elementAt(i)) - QPointF(path.elementAt(i - 1)));
  return run > 4 * stroke_piece_length;
}

void split_stroke(const QPainterPath& path, double width, std::vector<StrokePiece>& out) {
  QPainterPath group;
  std::size_t group_elements = 0;
  auto flush_group = [&] {
    if (group_elements == 0) return;
    out.push_back({StrokePiece::Round, group});
    group = QPainterPath();
    group_elements = 0;
  };
  auto add_whole = [&](const QPainterPath& sub, std::size_t elements) {
    if (group_elements + elements > stroke_piece_commands) flush_group();
    group.addPath(sub);
    group_elements += elements;
  };
  auto polyline = [](const std::vector<QPointF>& pts, std::size_t from, std::size_t to, QPointF* head, QPointF* tail) {
    QPainterPath piece;
    if (head) {
      piece.moveTo(*head);
      for (std::size_t i = from; i < to; ++i) piece.lineTo(pts[i]);
    } else {
      piece.moveTo(pts[from]);
      for (std::size_t i = from + 1; i < to; ++i) piece.lineTo(pts[i]);
    }
    if (tail) piece.lineTo(*tail);
    return piece;
  };
  auto split_polyline = [&](const std::vector<QPointF>& pts) {
    const std::size_t n = pts.size();
    std::vector<std::size_t> cuts;
    // A piece ends after so many points or, sooner, once it is so long: the
    // rasteriser's work also grows with the crossings of each row.
    std::size_t from = 1;
    while (from < n) {
      double run = 0;
      std::size_t next = from;
      for (; next < n && next - from < stroke_piece_commands && run <= stroke_piece_length; ++next)
        run += length(pts[next] - pts[next - 1]);
      if (next >= n) break;
      // The window to choose the cut in, short in length too.
      std::size_t last = next;
      for (double more = 0; last + 1 < n && last - next < stroke_piece_window && more <= stroke_piece_length / 4; ++last)
        more += length(pts[last + 1] - pts[last]);
      const auto k = best_cut(pts, next, last, width);
      if (!k) {
        from = last + 1;
        continue;
      }
      cuts.push_back(*k);
      from = *k + 1;
    }
    if (cuts.empty()) {
      QPainterPath whole = polyline(pts, 0, n, nullptr, nullptr);
      add_whole(whole, n);
      return;
    }
    flush_group();
    std::vector<QPointF> mids;
    for (std::size_t k : cuts) mids.push_back((pts[k - 1] + pts[k]) / 2);
    // A polyline that ends where it starts is closed for the stroker (a join, no caps):
    // its first and last pieces are one, through the start point.
    const bool closed = n > 2 && pts.front() == pts.back();
    for (std::size_t j = 1; j < cuts.size(); ++j)
      out.push_back({StrokePiece::Flat, polyline(pts, cuts[j - 1], cuts[j], &mids[j - 1], &mids[j])});
    if (closed) {
      QPainterPath wrap = polyline(pts, cuts.back(), n, &mids.back(), nullptr);
      for (std::size_t i = 1; i < cuts.front(); ++i) wrap.lineTo(pts[i]);
      wrap.lineTo(mids.front());
      out.push_back({StrokePiece::Flat, wrap});
      return;
    }
    out.push_back({StrokePiece::Flat, polyline(pts, 0, cuts.front(), nullptr, &mids.front())});
    out.push_back({StrokePiece::Flat, polyline(pts, cuts.back(), n, &mids.back(), nullptr)});
    // The stroke's own ends keep their round caps.
    std::size_t first = 1;
    while (first < n && pts[first] == pts[0]) ++first;
    std::size_t last = n - 1;
    while (last > 0 && pts[last - 1] == pts[n - 1]) --last;
    QPainterPath caps = half_disc(pts[0], pts[0] - pts[first], width / 2);
    caps.addPath(half_disc(pts[n - 1], pts[n - 1] - pts[last - 1], width / 2));
    out.push_back({StrokePiece::Cap, caps});
  };

  std::vector<QPointF> pts;
  QPainterPath curved;
  bool has_curves = false;
  auto end_subpath = [&] {
    if (has_curves) {
      add_whole(curved, static_cast<std::size_t>(curved.elementCount()));
    } else if (long_polyline(pts)) {
      split_polyline(pts);
    } else if (!pts.empty()) {
      add_whole(polyline(pts, 0, pts.size(), nullptr, nullptr), pts.size());
    }
    pts.clear();
    curved = QPainterPath();
    has_curves = false;
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      end_subpath();
      curved.moveTo(e);
    } else if (e.type == QPainterPath::LineToElement) {
      curved.lineTo(e);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      curved.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
      has_curves = true;
      i += 2;
      continue;
    }
    pts.push_back(e);
  }
  end_subpath();
  flush_group();
}

ShapeStats paint_shape(QImage& target, const QTransform& to_device, const QPainterPath& fitted, const ShapeInk& ink,
                       const QRegion& clip) {
  ShapeStats stats;
  if (fitted.isEmpty() || target.isNull()) return stats;
  const bool long_stroke = is_long_stroke(fitted);
  {
    QPainter p(&target);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(to_device);
    if (ink.fill) p.fillPath(fitted, ink.fill_color);
    if (!long_stroke) {
      stats.largest_piece = fitted.elementCount();
      stats.longest_piece = drawn_length(fitted);
      p.strokePath(fitted, stroke_pen(ink.color, ink.stroke));
      return stats;
    }
  }
  // The rasteriser's work on one path grows faster than its length once the
  // path crosses itself densely: a long stroke goes to it in pieces.
  std::vector<StrokePiece> pieces;
  split_stroke(fitted, ink.stroke, pieces);
  for (const StrokePiece& piece : pieces) {
    stats.largest_piece = std::max(stats.largest_piece, piece.path.elementCount());
    if (piece.kind == StrokePiece::Cap) continue;
    stats.longest_piece = std::max(stats.longest_piece, drawn_length(piece.path));
  }
  // Each piece's coverage is summed, as the rasteriser sums the overlaps of one
  // path under the non-zero rule; a quarter per piece keeps the sum below the
  // clamp until the coverage is whole anyway.
  const QColor quarter = QColor::fromRgba64(0, 0, 0, 16384);
  const double pad = ink.stroke / 2 + 2;
  std::vector<QRectF> bounds;
  bounds.reserve(pieces.size());
  for (const StrokePiece& piece : pieces)
    bounds.push_back(to_device.mapRect(piece.path.controlPointRect().adjusted(-pad, -pad, pad, pad)));
  // Bands keep the coverage buffer small whatever the picture's size.
  const int band = std::max(1, (1 << 21) / std::max(target.width(), 1));
  const QRgb colour = qPremultiply(ink.color.rgba());
  for (int y0 = 0; y0 < target.height(); y0 += band) {
    const int rows = std::min(band, target.height() - y0);
    const QRectF rows_rect(0, y0, target.width(), rows);
    bool any = false;
    for (const QRectF& b : bounds) any = any || b.intersects(rows_rect);
    if (!any) continue;
    QImage cover(target.width(), rows, QImage::Format_RGBA64_Premultiplied);
    cover.fill(Qt::transparent);
    {
      QPainter p(&cover);
      p.setRenderHint(QPainter::Antialiasing);
      p.setCompositionMode(QPainter::CompositionMode_Plus);
      p.setTransform(to_device * QTransform::fromTranslate(0, -y0));
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!bounds[i].intersects(rows_rect)) continue;
        const StrokePiece& piece = pieces[i];
        if (piece.kind == StrokePiece::Cap)
          p.fillPath(piece.path, quarter);
        else
          p.strokePath(piece.path, stroke_pen(quarter, ink.stroke, piece.kind == StrokePiece::Round ? Qt::RoundCap : Qt::FlatCap));
      }
    }
    QImage coloured(target.width(), rows, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y) {
      const auto* c = reinterpret_cast<const QRgba64*>(cover.constScanLine(y));
      auto* o = reinterpret_cast<QRgb*>(coloured.scanLine(y));
      for (int x = 0; x < target.width(); ++x) {
        const unsigned a = std::min(255u, (static_cast<unsigned>(c[x].alpha()) * 4u * 255u + 32767u) / 65535u);
        o[x] = qRgba((qRed(colour) * a + 127) / 255, (qGreen(colour) * a + 127) / 255, (qBlue(colour) * a + 127) / 255,
                     (qAlpha(colour) * a + 127) / 255);
      }
    }
    QPainter p(&target);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    p.drawImage(QPoint(0, y0), coloured);
  }
  return stats;
}

void MarkShape::paint_all(double scale, const QTransform& t) {
  QRectF r = needed_rect(t);
  if (r.isEmpty()) {
    image_ = QImage();
    painted_commands_ = parsed_.commands.size();
    return;
  }
  // Paths seen growing (a stroke being drawn) get room to grow into; others none.
  // Its whole box at once, too: a stroke mostly stays inside the box it is given.
  if (grown_)
    r = r.united(QRectF(0, 0, width(), height())).adjusted(-growth_room, -growth_room, growth_room, growth_room);
  const QPointF origin(std::floor(r.x() * scale) / scale, std::floor(r.y() * scale) / scale);
  const QSize px(static_cast<int>(std::ceil((r.right() - origin.x()) * scale)),
                 static_cast<int>(std::ceil((r.bottom() - origin.y()) * scale)));
  // Keep pictures of absurd sizes (a damaged row) bounded.
  if (px.width() <= 0 || px.height() <= 0 || px.width() > 16384 || px.height() > 16384 ||
      static_cast<qint64>(px.width()) * px.height() > 64LL * 1024 * 1024) {
    image_ = QImage();
    painted_commands_ = parsed_.commands.size();
    return;
  }
  image_origin_ = origin;
  image_scale_ = scale;
  image_fit_ = t;
  const QPainterPath fitted = qpath_.isEmpty() ? QPainterPath() : t.map(qpath_);
  const bool long_stroke = is_long_stroke(fitted);
  PictureKey key;
  if (long_stroke) {
    key = PictureKey{path_, t, scale, origin, px, stroke_, color_, fill_color_, fill_, outline_, outline_color_,
                     QSizeF(width(), height())};
    if (auto shared = shared_picture(key)) {
      image_ = *shared;
      painted_commands_ = parsed_.commands.size();
      return;
    }
  }
  image_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::transparent);
  const QTransform to_image = QTransform::fromTranslate(-origin.x(), -origin.y()) * QTransform::fromScale(scale, scale);
  if (outline_) {
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(to_image);
    p.setPen(QPen(outline_color_, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-outline_gap, -outline_gap, width() + 2 * outline_gap, height() + 2 * outline_gap), 4, 4);
  }
  if (!qpath_.isEmpty()) {
    const ShapeStats stats = paint_shape(image_, to_image, fitted, ShapeInk{stroke_, color_, fill_, fill_color_});
    largest_piece_ = stats.largest_piece;
    longest_piece_ = stats.longest_piece;
  }
  painted_commands_ = parsed_.commands.size();
  if (long_stroke) keep_picture(key, image_);
}

namespace {

// The last long strokes' pictures: both transition layers hold an item for
// each mark of the slide, and a long stroke takes long to paint.
struct SharedPicture {
  MarkShape::PictureKey key;
  QImage image;
};
std::mutex shared_pictures_lock;
std::vector<SharedPicture> shared_pictures;
constexpr std::size_t shared_pictures_kept = 2;

}  // namespace

std::optional<QImage> MarkShape::shared_picture(const PictureKey& key) {
  std::lock_guard hold(shared_pictures_lock);
  for (const SharedPicture& kept : shared_pictures)
    if (kept.key == key) return kept.image;
  return std::nullopt;
}

void MarkShape::keep_picture(const PictureKey& key, const QImage& image) {
  std::lock_guard hold(shared_pictures_lock);
  std::erase_if(shared_pictures, [&](const SharedPicture& kept) { return kept.key == key; });
  if (shared_pictures.size() >= shared_pictures_kept) shared_pictures.erase(shared_pictures.begin());
  // The picture is shared, never changed in place: a painter on the item's copy detaches it.
  shared_pictures.push_back({key, image});
}

QRect MarkShape::paint_tail(double scale, const QTransform& t) {
  // The new commands only, from the point the painted part ended on.
  QPainterPath tail;
  QPointF last(0, 0);
  // Walk the painted commands' end point without rebuilding them.
  for (std::size_t i = painted_commands_; i-- > 0;) {
    const core::PathCommand& c = parsed_.commands[i];
    if (c.op == core::PathOp::Close) continue;
    last = qp(c.op == core::PathOp::Cubic ? c.p[2] : c.p[0]);
    break;
  }
  tail.moveTo(last);
  for (std::size_t i = painted_commands_; i < parsed_.commands.size(); ++i) {
    const core::PathCommand& c = parsed_.commands[i];
    switch (c.op) {
      case core::PathOp::Move: tail.moveTo(qp(c.p[0])); break;
      case core::PathOp::Line: tail.lineTo(qp(c.p[0])); break;
      case core::PathOp::Cubic: tail.cubicTo(qp(c.p[0]), qp(c.p[1]), qp(c.p[2])); break;
      case core::PathOp::Close: break;
    }
  }
  const QPainterPath fitted = t.map(tail);
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  p.translate(-image_origin_);
  p.strokePath(fitted, stroke_pen(color_, stroke_));
  p.end();
  painted_commands_ = parsed_.commands.size();
  ++tail_paints_;
  const double pad = stroke_ / 2 + 2;
  const QRectF r = fitted.controlPointRect().adjusted(-pad, -pad, pad, pad).translated(-image_origin_);
  return QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale).toAlignedRect() &
         image_.rect();
}

QSGNode* MarkShape::show_tiles(QSGNode* root, const QRect& changed, bool all) {
  bool root_is_new = !root;
  if (!root) {
    // A new tree (first frame, or the scene graph dropped the old one): the tile nodes went with it.
    root = new QSGNode;
    tiles_.clear();
    all = true;
  }
  // Nodes of a replaced grid are used again for the new tiles, the rest dropped at the end.
  std::vector<QSGImageNode*> spare;
  if (all || image_.size() != tiled_size_) {
    all = true;
    for (const Tile& tile : tiles_)
      if (tile.node) spare.push_back(tile.node);
    tiles_.clear();
    tiled_size_ = image_.size();
    for (int y = 0; y < image_.height(); y += tile_px)
      for (int x = 0; x < image_.width(); x += tile_px)
        tiles_.push_back({QRect(x, y, tile_px, tile_px) & image_.rect(), nullptr});
  }
  const double scale = image_scale_ > 0 ? image_scale_ : 1.0;
  for (Tile& tile : tiles_) {
    if (!all && !tile.px.intersects(changed)) continue;
    // One pixel of the neighbours around each tile, so smooth scaling at a seam
    // reads the same pixels as it would from one picture.
    const QRect with_border = tile.px.adjusted(-1, -1, 1, 1) & image_.rect();
    QImage part = image_.copy(with_border);
    if (!tile.node) {
      bool blank = true;
      for (int y = 0; y < part.height() && blank; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x)
          if (qAlpha(line[x]) != 0) {
            blank = false;
            break;
          }
      }
      if (blank) continue;
    }
    const bool fresh = !tile.node && spare.empty();
    if (!tile.node && !spare.empty()) {
      tile.node = spare.back();
      spare.pop_back();
    } else if (fresh) {
      tile.node = new_image_node(*window());
      if (!root_is_new) {
        move_to_fresh_root(root);
        root_is_new = true;
      }
    }
    tile.node->setTexture(window()->createTextureFromImage(part));
    tile.node->setSourceRect(QRectF(tile.px.topLeft() - with_border.topLeft(), tile.px.size()));
    tile.node->setRect(QRectF(image_origin_ + QPointF(tile.px.x() / scale, tile.px.y() / scale),
                              QSizeF(tile.px.width() / scale, tile.px.height() / scale)));
    // Into the tree only once it has its picture: the renderer looks at it at once.
    if (fresh) root->appendChildNode(tile.node);
    ++tile_uploads_;
  }
  for (QSGImageNode* node : spare) {
    root->removeChildNode(node);
    delete node;
  }
  return root;
}

void MarkShape::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A picture left unpainted while hidden is painted when the item shows.
  if (change == ItemVisibleHasChanged && value.boolValue) update();
}

QSGNode* MarkShape::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The scene graph also asks hidden items (a transition layer not shown): their
  // picture waits, as it stands, until they show.
  if (!isVisible()) return old;
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QTransform t = fit();
  QRect changed;
  bool all = false;
  if (painted_commands_ < parsed_.commands.size() || full_dirty_ || scale != image_scale_) {
    // A tail can be added when the picture is otherwise current: same fit and
    // scale, no fill, only moves and lines or curves appended, and room left.
    bool tail_only = !full_dirty_ && !image_.isNull() && scale == image_scale_ && t == image_fit_ && !fill_ &&
                     painted_commands_ > 0;
    if (tail_only) {
      for (std::size_t i = painted_commands_; i < parsed_.commands.size(); ++i)
        if (parsed_.commands[i].op == core::PathOp::Close) tail_only = false;
    }
    if (tail_only) {
      const QRectF have(image_origin_, QSizeF(image_.width() / scale, image_.height() / scale));
      tail_only = have.contains(needed_rect(t));
    }
    if (tail_only) {
      changed = paint_tail(scale, t);
    } else {
      paint_all(scale, t);
      all = true;
    }
    full_dirty_ = false;
  }
  if (image_.isNull() || !window()) {
    delete old;
    tiles_.clear();
    tiled_size_ = QSize();
    return nullptr;
  }
  return show_tiles(old, changed, all);
}

}  // namespace qm::renderer
