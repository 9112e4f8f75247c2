#include "qm/renderer/box_shadow_image.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::renderer {

namespace {

// Rounded rectangle with one radius per corner; radii that do not fit are
// scaled down together, as a rounded-rectangle shape does.
QPainterPath rounded_rect(QRectF r, std::array<float, 4> radii) {
  for (auto& v : radii) v = std::max(v, 0.0f);
  const double w = r.width();
  const double h = r.height();
  double f = 1.0;
  auto fit = [&f](double side, double a, double b) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  fit(w, radii[0], radii[1]);
  fit(h, radii[1], radii[2]);
  fit(w, radii[2], radii[3]);
  fit(h, radii[3], radii[0]);
  const double tl = radii[0] * f, tr = radii[1] * f, br = radii[2] * f, bl = radii[3] * f;
  QPainterPath p;
  p.moveTo(r.left() + tl, r.top());
  p.lineTo(r.right() - tr, r.top());
  if (tr > 0) p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  p.lineTo(r.right(), r.bottom() - br);
  if (br > 0) p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  p.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  p.lineTo(r.left(), r.top() + tl);
  if (tl > 0) p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  p.closeSubpath();
  return p;
}

// Coverage buffer (0..1 per pixel) of a path filled with antialiasing.
std::vector<float> coverage(const QPainterPath& path, int w, int h, Qt::FillRule rule = Qt::WindingFill) {
  QImage img(w, h, QImage::Format_Alpha8);
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath filled = path;
    filled.setFillRule(rule);
    p.fillPath(filled, QColor(0, 0, 0, 255));
  }
  std::vector<float> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uchar* line = img.constScanLine(y);
    for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = line[x] / 255.0f;
  }
  return out;
}

// Separable Gaussian blur with the given sigma; pixels outside count as 0.
// Also built for AVX2 (taken where the processor has it): the same products
// and sums in the same order for every pixel, eight pixels at a time, so the
// pixels are the same either way (no fused multiply-add).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void gaussian_blur(std::vector<float>& buf, int w, int h, double sigma) {
  if (sigma <= 0 || w <= 0 || h <= 0) return;
  const int k = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<float> kernel(2 * k + 1);
  double sum = 0;
  for (int i = -k; i <= k; ++i) sum += kernel[i + k] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
  for (auto& v : kernel) v = static_cast<float>(v / sum);
  // Each pass adds the kernel's taps in the same order for every pixel, one
  // tap over a whole run of pixels at a time: contiguous loops the compiler
  // vectorises (a shadow is blurred again on every step of a window resize).
  std::vector<float> tmp(buf.size(), 0.0f);
  for (int y = 0; y < h; ++y) {
    const float* __restrict src = buf.data() + static_cast<std::size_t>(y) * w;
    float* __restrict dst = tmp.data() + static_cast<std::size_t>(y) * w;
    for (int i = -k; i <= k; ++i) {
      const float c = kernel[i + k];
      // Pixels x with 0 <= x + i < w.
      const int x0 = std::max(0, -i), x1 = std::min(w, w - i);
      for (int x = x0; x < x1; ++x) dst[x] += c * src[x + i];
    }
  }
  std::fill(buf.begin(), buf.end(), 0.0f);
  for (int y = 0; y < h; ++y) {
    float* __restrict dst = buf.data() + static_cast<std::size_t>(y) * w;
    for (int i = std::max(-k, -y); i <= std::min(k, h - 1 - y); ++i) {
      const float c = kernel[i + k];
      const float* __restrict src = tmp.data() + static_cast<std::size_t>(y + i) * w;
      for (int x = 0; x < w; ++x) dst[x] += c * src[x];
    }
  }
}

QImage colourise(const std::vector<float>& cov, int w, int h, std::uint32_t rgba) {
  QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
  const float r = ((rgba >> 24) & 0xff) / 255.0f, g = ((rgba >> 16) & 0xff) / 255.0f,
              b = ((rgba >> 8) & 0xff) / 255.0f, a = (rgba & 0xff) / 255.0f;
  for (int y = 0; y < h; ++y) {
    uchar* line = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const float c = std::clamp(cov[static_cast<std::size_t>(y) * w + x], 0.0f, 1.0f) * a;
      line[4 * x + 0] = static_cast<uchar>(std::lround(r * c * 255));
      line[4 * x + 1] = static_cast<uchar>(std::lround(g * c * 255));
      line[4 * x + 2] = static_cast<uchar>(std::lround(b * c * 255));
      line[4 * x + 3] = static_cast<uchar>(std::lround(c * 255));
    }
  }
  return img;
}

constexpr int max_side = 16384;

}  // namespace

std::optional<BoxShadowKey> box_shadow_key(const BoxShadowStyle& s, double scale) {
  if ((s.rgba & 0xff) == 0) return std::nullopt;
  const double w = s.width * scale, h = s.height * scale;
  if (!(w >= 1) || !(h >= 1)) return std::nullopt;
  BoxShadowKey key;
  key.width = static_cast<float>(w);
  key.height = static_cast<float>(h);
  key.rgba = s.rgba;
  key.inset = s.inset;
  if (s.inset) {
    key.offset_x = static_cast<float>(s.offset_x * scale);
    key.offset_y = static_cast<float>(s.offset_y * scale);
  }
  key.blur = static_cast<float>(s.blur * scale);
  for (int i = 0; i < 4; ++i) key.radii[i] = static_cast<float>(s.radii[i] * scale);
  key.spread = static_cast<float>(s.spread * scale);
  return key;
}

namespace {
// A large outer shadow is flat along the middle of each side: every column
// farther than the corner radius plus the blur reach from both ends holds the
// same pixels, and so does every such row. Such a shadow is rendered at a
// smaller size, whole pixels taken out of the flat middle, and the flat
// column and row are repeated back in: the same pixels for a fraction of the
// blur work, which matters while a window is being resized.
struct Stretch {
  int cut_x = 0, cut_y = 0;      // whole pixels taken out
  int keep_x = 0, keep_y = 0;    // first flat column / row of the small image
};

Stretch outer_stretch(const BoxShadowKey& key) {
  Stretch st;
  if (key.inset) return st;
  const double b = std::max(0.0f, key.blur);
  const double s = key.spread;
  const int k = static_cast<int>(std::ceil(3.0 * b * 0.5));
  double r = 0;
  for (float v : key.radii) r = std::max(r, static_cast<double>(v) + s);
  // Columns from b + r + k + 1 on are flat; keep a few of them.
  const double corner = r + k + 2;
  const double W = key.width + 2 * s, H = key.height + 2 * s;
  const int spare = 4;
  st.cut_x = std::max(0, static_cast<int>(std::floor(W - 2 * corner - spare)));
  st.cut_y = std::max(0, static_cast<int>(std::floor(H - 2 * corner - spare)));
  st.keep_x = static_cast<int>(std::ceil(b + corner));
  st.keep_y = static_cast<int>(std::ceil(b + corner));
  return st;
}

QImage render_direct(const BoxShadowKey& key);

// The small image widened by `cut` copies of its flat column and row.
QImage widen(const QImage& small, const Stretch& st) {
  const int sw = small.width(), sh = small.height();
  QImage out(sw + st.cut_x, sh + st.cut_y, small.format());
  for (int y = 0; y < out.height(); ++y) {
    const int sy = st.cut_y == 0 || y < st.keep_y ? y : (y < st.keep_y + st.cut_y ? st.keep_y : y - st.cut_y);
    const auto* src = reinterpret_cast<const quint32*>(small.constScanLine(sy));
    auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
    // Nothing cut across: the row as it is. (A narrow shadow may then be
    // narrower than keep_x, which only means something with a cut.)
    if (st.cut_x == 0) {
      std::copy(src, src + sw, dst);
      continue;
    }
    std::copy(src, src + st.keep_x, dst);
    std::fill(dst + st.keep_x, dst + st.keep_x + st.cut_x, src[st.keep_x]);
    std::copy(src + st.keep_x, src + sw, dst + st.keep_x + st.cut_x);
  }
  return out;
}
}  // namespace

namespace {
// The key of the small image a shadow is drawn from, and how it is stretched.
std::pair<BoxShadowKey, Stretch> shrunk(const BoxShadowKey& key) {
  const Stretch st = outer_stretch(key);
  if (st.cut_x == 0 && st.cut_y == 0) return {key, Stretch{}};
  BoxShadowKey small = key;
  small.width -= static_cast<float>(st.cut_x);
  small.height -= static_cast<float>(st.cut_y);
  return {small, st};
}
}  // namespace

BoxShadowPieces render_box_shadow_pieces(const BoxShadowKey& key) {
  const auto [small, st] = shrunk(key);
  return {render_direct(small), st.keep_x, st.keep_y, st.cut_x, st.cut_y};
}

std::vector<BoxShadowPiece> box_shadow_piece_rects(const BoxShadowPieces& p) {
  const int w = p.image.width(), h = p.image.height();
  if (w <= 0 || h <= 0) return {};
  if (p.cut_x == 0 && p.cut_y == 0) return {{QRect(0, 0, w, h), QRect(0, 0, w, h)}};
  // Per axis: before the flat line, the flat line stretched, after it.
  struct Span {
    int from, length, to, to_length;
  };
  const auto spans = [](int size, int keep, int cut) {
    return std::array<Span, 3>{Span{0, keep, 0, keep}, Span{keep, 1, keep, 1 + cut},
                               Span{keep + 1, size - keep - 1, keep + 1 + cut, size - keep - 1}};
  };
  const auto xs = spans(w, p.keep_x, p.cut_x), ys = spans(h, p.keep_y, p.cut_y);
  std::vector<BoxShadowPiece> out;
  for (const auto& y : ys)
    for (const auto& x : xs)
      if (x.length > 0 && y.length > 0)
        out.push_back({QRect(x.from, y.from, x.length, y.length), QRect(x.to, y.to, x.to_length, y.to_length)});
  return out;
}

BoxShadowWholeKey box_shadow_whole_key(const BoxShadowKey& key) {
  BoxShadowWholeKey out{key, {}};
  if (key.inset) return out;
  BoxShadowKey whole = key;
  whole.width = std::floor(key.width);
  whole.height = std::floor(key.height);
  const Stretch st = outer_stretch(whole);
  if (st.cut_x > 0) {
    out.key.width = whole.width;
    out.fraction.setX(key.width - whole.width);
  }
  if (st.cut_y > 0) {
    out.key.height = whole.height;
    out.fraction.setY(key.height - whole.height);
  }
  return out;
}

std::vector<QRectF> box_shadow_piece_targets(const BoxShadowPieces& pieces, QPointF fraction) {
  std::vector<QRectF> out;
  for (const BoxShadowPiece& piece : box_shadow_piece_rects(pieces)) {
    const QRectF t(piece.target);
    const auto span = [](double start, double length, int keep, int cut, double extra) {
      if (cut == 0 || extra == 0) return std::pair{start, length};
      if (start > keep) return std::pair{start + extra, length};  // after the flat line
      if (start == keep) return std::pair{start, length + extra};  // the flat line
      return std::pair{start, length};
    };
    const auto [x, w] = span(t.x(), t.width(), pieces.keep_x, pieces.cut_x, fraction.x());
    const auto [y, h] = span(t.y(), t.height(), pieces.keep_y, pieces.cut_y, fraction.y());
    out.emplace_back(x, y, w, h);
  }
  return out;
}

QImage render_box_shadow(const BoxShadowKey& key) {
  const BoxShadowPieces pieces = render_box_shadow_pieces(key);
  if (pieces.image.isNull() || (pieces.cut_x == 0 && pieces.cut_y == 0)) return pieces.image;
  return widen(pieces.image, Stretch{pieces.cut_x, pieces.cut_y, pieces.keep_x, pieces.keep_y});
}

QImage render_box_shadow_unstretched(const BoxShadowKey& key) { return render_direct(key); }

namespace {
QImage render_direct(const BoxShadowKey& key) {
  const double b = std::max(0.0f, key.blur);
  const double s = key.spread;
  const double sigma = b * 0.5;
  if (!key.inset) {
    const double W = std::max(key.width + 2 * s, 0.0), H = std::max(key.height + 2 * s, 0.0);
    if (W <= 0 || H <= 0) return {};
    const int iw = static_cast<int>(std::ceil(W + 2 * b)), ih = static_cast<int>(std::ceil(H + 2 * b));
    if (iw > max_side || ih > max_side) return {};
    std::array<float, 4> r;
    for (int i = 0; i < 4; ++i) r[i] = static_cast<float>(std::max(key.radii[i] + s, 0.0));
    auto cov = coverage(rounded_rect(QRectF(b, b, W, H), r), iw, ih);
    gaussian_blur(cov, iw, ih, sigma);
    return colourise(cov, iw, ih, key.rgba);
  }
  const double w = key.width, h = key.height;
  if (w < 1 || h < 1) return {};
  const int iw = static_cast<int>(std::ceil(w)), ih = static_cast<int>(std::ceil(h));
  if (iw > max_side || ih > max_side) return {};
  // Everything around the hole is painted; the blur spills it into the hole.
  const int m = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
  std::array<float, 4> r;
  for (int i = 0; i < 4; ++i) r[i] = static_cast<float>(std::max(key.radii[i] - s, 0.0));
  QPainterPath around;
  around.addRect(QRectF(0, 0, iw + 2 * m, ih + 2 * m));
  around.addPath(rounded_rect(QRectF(m + s + key.offset_x, m + s + key.offset_y, w - 2 * s, h - 2 * s), r));
  auto cov = coverage(around, iw + 2 * m, ih + 2 * m, Qt::OddEvenFill);
  gaussian_blur(cov, iw + 2 * m, ih + 2 * m, sigma);
  const auto outer = coverage(rounded_rect(QRectF(0, 0, w, h), key.radii), iw, ih);
  std::vector<float> out(static_cast<std::size_t>(iw) * ih);
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x)
      out[static_cast<std::size_t>(y) * iw + x] =
          cov[static_cast<std::size_t>(y + m) * (iw + 2 * m) + x + m] * outer[static_cast<std::size_t>(y) * iw + x];
  return colourise(out, iw, ih, key.rgba);
}

}  // namespace

bool box_shadow_drawn(const BoxShadowStyle& s, double scale) {
  if (s.inset) return true;
  return !(s.offset_x * scale == 0 && s.offset_y * scale == 0 && s.spread * scale == 0 && s.blur == 0);
}

QPointF box_shadow_origin(const BoxShadowStyle& s, double scale) {
  if (s.inset) return {0, 0};
  const double m = (s.blur + s.spread) * scale;
  return {s.offset_x * scale - m, s.offset_y * scale - m};
}

BoxShadowCache::BoxShadowCache(std::function<QImage(const BoxShadowKey&)> draw)
    : draw_(draw ? std::move(draw) : [](const BoxShadowKey& small) { return render_direct(small); }) {}

BoxShadowCache::Entry& BoxShadowCache::entry(std::unique_lock<std::mutex>& lock, const BoxShadowKey& key) {
  ++counter_;
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.last_use = counter_;
    return it->second;
  }
  // Shadows of one look whose sizes differ only in their flat middles (a
  // window being resized) share one small image. It is blurred outside the
  // lock: a thread asking for another shadow meanwhile (the first sync beside
  // render_ahead) does not wait for this one.
  const auto [small, st] = shrunk(key);
  std::shared_future<QImage> made;
  if (auto found = smalls_.find(small); found != smalls_.end()) {
    made = found->second;
  } else {
    std::promise<QImage> mine;
    made = mine.get_future().share();
    smalls_.emplace(small, made);
    lock.unlock();
    QImage image;
    try {
      image = draw_(small);
    } catch (...) {
      lock.lock();
      smalls_.erase(small);
      mine.set_exception(std::current_exception());
      throw;
    }
    mine.set_value(image);
    lock.lock();
  }
  if (made.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    lock.unlock();
    made.wait();
    lock.lock();
  }
  const QImage image = made.get();
  // Another thread may have made the entry while this one waited.
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.last_use = counter_;
    return it->second;
  }
  if (entries_.size() >= capacity) {
    auto victim = entries_.begin();
    for (auto e = entries_.begin(); e != entries_.end(); ++e)
      if (e->second.last_use < victim->second.last_use) victim = e;
    // Its small image goes with the last shadow drawn from it.
    const qint64 victim_image = victim->second.pieces.image.cacheKey();
    const BoxShadowKey victim_small = shrunk(victim->first).first;
    entries_.erase(victim);
    if (victim_small != small &&
        std::none_of(entries_.begin(), entries_.end(),
                     [&](const auto& e) { return e.second.pieces.image.cacheKey() == victim_image; }))
      smalls_.erase(victim_small);
  }
  smalls_.try_emplace(small, made);
  return entries_.emplace(key, Entry{{image, st.keep_x, st.keep_y, st.cut_x, st.cut_y}, {}, counter_}).first->second;
}

QImage BoxShadowCache::lookup(const BoxShadowKey& key) {
  std::unique_lock lock(mutex_);
  Entry& e = entry(lock, key);
  if (e.image.isNull() && !e.pieces.image.isNull()) {
    const auto& p = e.pieces;
    e.image = p.cut_x == 0 && p.cut_y == 0 ? p.image : widen(p.image, Stretch{p.cut_x, p.cut_y, p.keep_x, p.keep_y});
  }
  return e.image;
}

BoxShadowPieces BoxShadowCache::lookup_pieces(const BoxShadowKey& key) {
  std::unique_lock lock(mutex_);
  return entry(lock, key).pieces;
}

std::size_t BoxShadowCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void BoxShadowCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  smalls_.clear();
}

}  // namespace qm::renderer
