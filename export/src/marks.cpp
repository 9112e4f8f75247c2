/*
 * Draws a slide's marks into its bitmap. Points arrive as percentages of the slide and become
 * pixels, and lengths such as stroke width and font size are scaled by width / 1920. Shapes do not
 * touch the bitmap directly: they record coverage in a Coverage mask, and blend_into paints it
 * with one colour and opacity and empties it for the next layer. Lines and outlines are rows of
 * overlapping discs, with the dash position carried from segment to segment. Non-finite values are
 * dropped before they reach integer arithmetic.
 */
#include "qm/export/marks.hpp"

#include "qm/core/geometry.hpp"
#include "qm/export/text_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qm::exporter {
namespace {

using core::Point;
using core::ToolKind;

// Stamps are at most this many pixels apart. Being under one pixel, it moves the truncated centre
// by at most one pixel along each axis, so even a line of single-pixel stamps has no gaps.
constexpr float k_step = 0.7f;
constexpr float k_pi = 3.14159265358979f;

// Float to integer, truncating toward zero, saturated far outside any bitmap
// (NaN gives 0), so huge coordinates never overflow.
int64_t trunc_sat(double v) {
    if (!(v == v)) return 0;
    constexpr double lim = 1e12;
    return static_cast<int64_t>(std::clamp(v, -lim, lim));
}

// Even opacity 0 leaves a faint mark of 0.1. NaN passes through the clamp, which is why the
// callers test isfinite afterwards.
float clamp_opacity(float o) { return std::clamp(o, 0.1f, 1.0f); }

float channel(float c) { return std::isfinite(c) ? c * 255.0f : 0.0f; }
Colour colour_of(core::Rgb c) { return {channel(c.r), channel(c.g), channel(c.b)}; }

// Black at a = 0.5 over white gives 127.5, which rounds to 128.
inline uint8_t mix(uint8_t old, float c, float a) {
    const float v = std::round(static_cast<float>(old) * (1.0f - a) + c * a);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

inline void blend(uint8_t* p, Colour c, float a) {
    p[0] = mix(p[0], c.r, a);
    p[1] = mix(p[1], c.g, a);
    p[2] = mix(p[2], c.b, a);
    p[3] = 255;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// What one colour of one mark covers, 0..255 per pixel. Shapes add to it by
// taking the larger coverage where they overlap, so the overlapping stamps of
// a translucent stroke stay as see-through as one; the mask is then blended
// into the bitmap once with the mark's opacity. The buffer is kept per thread
// and only the touched rectangle is visited and cleared.
class Coverage {
public:
    // The mask is not wiped here: it is taken to be all zero, as each Coverage leaves it. It only
    // grows, and rows are laid out by the current bitmap's width, so leftovers from an earlier
    // bitmap would appear in unrelated places.
    explicit Coverage(SlideBitmap& bmp) : bmp_(bmp), mask_(buffer())
    {
        const std::size_t n = static_cast<std::size_t>(bmp.width) * bmp.height;
        if (mask_.size() < n) mask_.assign(n, 0);
    }
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;
    // Covers early returns that never reach blend_into.
    ~Coverage() { clear(); }

    uint32_t width() const { return bmp_.width; }
    uint32_t height() const { return bmp_.height; }

    // (x, y) must lie inside the bitmap.
    void cover(int64_t x, int64_t y, uint8_t c) {
        uint8_t& m = mask_[static_cast<std::size_t>(y) * bmp_.width + static_cast<std::size_t>(x)];
        if (c > m) m = c;
        x0_ = std::min(x0_, x), x1_ = std::max(x1_, x);
        y0_ = std::min(y0_, y), y1_ = std::max(y1_, y);
    }

    // Blends what is covered with the colour at coverage × opacity, then
    // starts empty again.
    void blend_into(Colour colour, float opacity) {
        // An empty mask has y0_ at INT64_MAX and y1_ at -1, so neither loop runs.
        for (int64_t y = y0_; y <= y1_; ++y) {
            uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * bmp_.width;
            for (int64_t x = x0_; x <= x1_; ++x) {
                if (row[x] == 0) continue;
                const float a = row[x] == 255 ? opacity : static_cast<float>(row[x]) / 255.0f * opacity;
                blend(bmp_.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), colour, a);
            }
        }
        clear();
    }

private:
    // Two Coverage objects alive on one thread would share this mask and mix their shapes, so one
    // must end before the next begins. draw_mark keeps to this by handing text marks to
    // draw_text_mark before it creates its own.
    static std::vector<uint8_t>& buffer() {
        thread_local std::vector<uint8_t> mask;
        return mask;
    }
    void clear() {
        for (int64_t y = y0_; y <= y1_; ++y) {
            uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * bmp_.width;
            std::fill(row + x0_, row + x1_ + 1, uint8_t{0});
        }
        x0_ = y0_ = INT64_MAX;
        x1_ = y1_ = -1;
    }

    SlideBitmap& bmp_;
    std::vector<uint8_t>& mask_;
    int64_t x0_ = INT64_MAX, y0_ = INT64_MAX, x1_ = -1, y1_ = -1;
};

void stamp_disc(Coverage& cov, float cx, float cy, float r);
void fill_rect(Coverage& cov, float x0, float y0, float x1, float y1);
void fill_triangle(Coverage& cov, Point a, Point b, Point c);

struct Pen {
    Coverage& cov;
    float radius;
};

// The dash state as a count of stamp positions: each phase lasts as many
// positions as its length takes 0.7 px steps to use up.
struct DashPattern {
    uint64_t on = 1;
    uint64_t off = 0;  // 0: solid
    // With on = 2 and off = 7, positions 0 and 1 draw, 2 to 8 do not, and 9 draws again.
    bool drawing(uint64_t pos) const { return off == 0 || pos % (on + off) < on; }
    uint64_t period() const { return on + off; }
};

// Counts steps by repeated subtraction: 1.2 goes to 0.5 and then below zero, so it lasts 2
// positions. A zero length still lasts one, which keeps period() above zero, and the cap ends the
// loop for huge lengths.
uint64_t phase_positions(float length) {
    float remaining = length;
    uint64_t n = 0;
    do {
        ++n;
        remaining -= k_step;
    } while (remaining > 0.0f && n < 1'000'000);
    return n;
}

DashPattern dash_pattern(uint8_t dash, float v) {
    if (dash == 1) return {phase_positions(7.0f * v), phase_positions(5.0f * v)};
    if (dash == 2) return {phase_positions(1.2f * v), phase_positions(4.5f * v)};
    return {};
}

// The parameter range [t0, t1] of p0→p1 inside the rectangle; false when none.
bool clip_segment(double x0, double y0, double x1, double y1, double minx, double miny, double maxx,
                  double maxy, double& t0, double& t1) {
    // Liang–Barsky clipping: a side the segment enters raises t0, a side it leaves lowers t1, and
    // a segment parallel to a side is rejected if it lies beyond it. For x from -10 to 30 between
    // 0 and 20, t0 becomes 10 / 40 = 0.25 and t1 becomes 30 / 40 = 0.75.
    t0 = 0;
    t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - minx, maxx - x0, y0 - miny, maxy - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

// Stamps from p0 to p1, both ends included, advancing the dash position by
// one per stamp; only the stamps that can touch the bitmap are visited.
void stamped_segment(const Pen& pen, Point p0, Point p1, const DashPattern& dash, uint64_t& pos) {
    const double dx = static_cast<double>(p1.x) - p0.x, dy = static_cast<double>(p1.y) - p0.y;
    // n is the number of steps, so n + 1 stamps fall on the segment: a length of 3 gives
    // ceil(4.29) = 5 steps of 0.6 px and 6 stamps. The minimum of 1 lets a segment of no length
    // draw a dot.
    const double n = std::max(std::ceil(std::sqrt(dx * dx + dy * dy) / k_step), 1.0);
    if (!std::isfinite(n)) return;
    const uint64_t period = dash.period();
    auto advance = [&](double count) {
        if (dash.off == 0) return;
        // fmod brings the count below the period first, so a very long segment cannot overflow the
        // integer.
        pos = (pos + static_cast<uint64_t>(std::fmod(count, static_cast<double>(period)))) % period;
    };
    const double margin = static_cast<double>(pen.radius) + 2.0;
    double t0 = 0, t1 = 0;
    const uint64_t start = pos;
    const bool hit = clip_segment(p0.x, p0.y, p1.x, p1.y, -margin, -margin, pen.cov.width() + margin,
                                  pen.cov.height() + margin, t0, t1);
    // Turns the clipped range into stamp numbers, rounded inwards; a miss gives 1 to 0, an empty
    // range.
    const double k_first = hit ? std::max(std::ceil(t0 * n), 0.0) : 1.0;
    const double k_last = hit ? std::min(std::floor(t1 * n), n) : 0.0;
    if (k_first <= k_last) {
        // Moves past the stamps that are skipped, so the visible dashes fall where the full
        // segment would put them.
        advance(k_first);
        // The stamps that can reach the bitmap: at most its span plus the
        // stamp's width in 0.7 px steps, whatever the segment's length.
        const double bound =
            (2.0 * (pen.cov.width() + pen.cov.height()) + 4.0 * margin) / k_step + 4.0;
        const auto count = static_cast<uint64_t>(std::min(k_last - k_first, bound)) + 1;
        for (uint64_t j = 0; j < count; ++j) {
            if (dash.drawing(pos)) {
                const double f = (k_first + static_cast<double>(j)) / n;
                stamp_disc(pen.cov, static_cast<float>(p0.x + f * dx), static_cast<float>(p0.y + f * dy), pen.radius);
            }
            advance(1);
        }
    }
    // Starts over and counts all n + 1 stamps, drawn or not, so the next segment's dashes do not
    // depend on clipping. From 0 with n = 5 and period 9, pos ends at 6.
    pos = start;
    advance(n + 1);
}

template <typename B>
float pixel_x(const B& b, float x) { return x * static_cast<float>(b.width) / 100.0f; }
template <typename B>
float pixel_y(const B& b, float y) { return y * static_cast<float>(b.height) / 100.0f; }
Point to_pixels(const Coverage& c, Point p) {
    return {p.x * static_cast<float>(c.width()) / 100.0f, p.y * static_cast<float>(c.height()) / 100.0f};
}

// pos outlives each segment, so the dashes run on around corners. A segment with a non-finite end
// is left out and does not advance it.
void dashed_path(const Pen& pen, const std::vector<Point>& pts, const DashPattern& dash) {
    uint64_t pos = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point a = to_pixels(pen.cov, pts[i]), b = to_pixels(pen.cov, pts[i + 1]);
        if (!finite(a) || !finite(b)) continue;
        stamped_segment(pen, a, b, dash, pos);
    }
}

// Unlike dashed_path, takes points already in pixels.
void solid_polygon(const Pen& pen, const std::vector<Point>& pts, bool closed) {
    const DashPattern solid{};
    uint64_t pos = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) stamped_segment(pen, pts[i], pts[i + 1], solid, pos);
    if (closed && pts.size() > 1) stamped_segment(pen, pts.back(), pts.front(), solid, pos);
}

void arrow_at(const Pen& pen, Point from_pct, Point tip_pct, float size) {
    const Point from = to_pixels(pen.cov, from_pct), tip = to_pixels(pen.cov, tip_pct);
    if (!finite(from) || !finite(tip)) return;
    const auto head = core::arrow_head(from, tip, size);
    fill_triangle(pen.cov, head.tip, head.left, head.right);
}

struct PixelBox {
    float x0, y0, x1, y1;
};

std::optional<PixelBox> box_of(const SlideBitmap& bmp, const core::Mark& mark) {
    const auto b = core::mark_box(mark.pts);
    PixelBox box{pixel_x(bmp, b.left), pixel_y(bmp, b.top), pixel_x(bmp, b.left + b.width),
                 pixel_y(bmp, b.top + b.height)};
    // The test comes after scaling, since a finite percentage can still overflow there.
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1))
        return std::nullopt;
    return box;
}

// The fill is blended before the outline, each once, as the vector PDF paints them.
void draw_ellipse(const Pen& pen, const core::Mark& mark, const PixelBox& box, float opacity) {
    Coverage& cov = pen.cov;
    // At least one pixel, so a flat box still shows and the divisions below by rx and ry are
    // valid.
    const float rx = std::max((box.x1 - box.x0) / 2.0f, 1.0f);
    const float ry = std::max((box.y1 - box.y0) / 2.0f, 1.0f);
    const float cx = box.x0 + rx, cy = box.y0 + ry;
    if (mark.fill) {
        const int64_t bx = trunc_sat(cx), by = trunc_sat(cy);
        const int64_t dy_lo = std::max(trunc_sat(-ry), -by), dy_hi = std::min(trunc_sat(ry), int64_t{cov.height()} - 1 - by);
        const int64_t dx_lo = std::max(trunc_sat(-rx), -bx), dx_hi = std::min(trunc_sat(rx), int64_t{cov.width()} - 1 - bx);
        for (int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
            for (int64_t dx = dx_lo; dx <= dx_hi; ++dx) {
                const float ux = static_cast<float>(dx) / rx, uy = static_cast<float>(dy) / ry;
                if (std::sqrt(ux * ux + uy * uy) <= 1.0f) cov.cover(bx + dx, by + dy, 255);
            }
        }
        // Empties the mask, so the outline stamped below forms a layer of its own; the caller
        // blends that.
        cov.blend_into(colour_of(mark.fill_color), opacity);
    }
    // The outline's chord count follows the size, bounded so a huge ellipse
    // costs no more than a big one.
    const float chords = std::min(std::max(2.0f * (rx + ry), 24.0f), 65536.0f);
    const int n = static_cast<int>(chords);
    std::vector<Point> pts;
    pts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float th = 2.0f * k_pi * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({cx + rx * std::cos(th), cy + ry * std::sin(th)});
    }
    solid_polygon(pen, pts, true);
}

void draw_cloud(const Pen& pen, const core::Mark& mark, const PixelBox& box) {
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (!std::isfinite(mark.radius)) return;
    const auto segments = core::cloud_outline(w, h, mark.radius, static_cast<float>(pen.cov.width()) / 960.0f);
    if (segments.empty()) return;
    std::vector<Point> pts;
    pts.reserve(segments.size() * 8);
    for (const auto& s : segments) {
        // Eight points per cubic Bézier curve, at t = 0 to 7/8. The end point is left out because
        // the next segment begins with its own start, and closing the polygon joins the last to
        // the first.
        for (int k = 0; k < 8; ++k) {
            const float t = static_cast<float>(k) / 8.0f, u = 1.0f - t;
            const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
            pts.push_back({box.x0 + a * s.start.x + b * s.control1.x + c * s.control2.x + d * s.end.x,
                           box.y0 + a * s.start.y + b * s.control1.y + c * s.control2.y + d * s.end.y});
        }
    }
    solid_polygon(pen, pts, true);
}

void draw_text_mark(SlideBitmap& bmp, const core::Mark& mark, TextFonts& fonts, bool with_box) {
    const float v = static_cast<float>(bmp.width) / 1920.0f;
    const float opacity = clamp_opacity(mark.opacity);
    if (!std::isfinite(mark.font_size) || !std::isfinite(opacity)) return;
    PixelBox box{0, 0, 0, 0};
    if (!mark.pts.empty()) {
        auto b = box_of(bmp, mark);
        if (!b) return;
        box = *b;
    }
    const float left = box.x0, top = box.y0, bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    Coverage cov(bmp);
    if (with_box) {
        fill_rect(cov, left, top, left + std::max(bw, 60.0f * v), top + std::max(bh, 34.0f * v));
        cov.blend_into(colour_of(mark.color), opacity);
    }
    const Colour ink = with_box ? Colour{20.91f, 22.95f, 26.01f} : colour_of(mark.color);
    // Capped before the cast to int, so a huge font size cannot overflow it; the lower limit is 6
    // px.
    const float size_f = std::round(std::min(mark.font_size * v, static_cast<float>(k_max_text_pixels)));
    const int size = std::clamp(static_cast<int>(std::max(size_f, 6.0f)), 6, k_max_text_pixels);
    // The box of a note has already been blended by now, so it stays even without a usable face.
    if (!fonts.set_face(mark.bold, size)) return;
    const float s = static_cast<float>(size);
    // Leaves 6 units of padding on both sides: a box 200 px wide at v = 1 wraps at 188. Plain text
    // has no limit and stays on one line.
    const float max_width = with_box ? std::max(bw, 40.0f * v) - 12.0f * v : INFINITY;
    const auto lines = wrap_text_lines(decode_utf8(mark.text), max_width, [&](char32_t ch) { return fonts.advance(ch); });
    // At size 20 and v = 1 the first baseline lies 26 px below the top and each further one 27 px
    // lower.
    float baseline = top + 6.0f * v + s;
    const float H = static_cast<float>(bmp.height), W = static_cast<float>(bmp.width);
    for (const auto& line : lines) {
        if (baseline - 2.0f * s > H) break;  // this line and the rest lie below the slide
        float pen_x = left + 6.0f * v;
        if (baseline + 2.0f * s >= 0.0f) {
            for (char32_t ch : line) {
                if (pen_x > W) break;
                auto g = fonts.render(ch);
                if (!g) continue;
                const int64_t col0 = trunc_sat(pen_x) + g->left;
                const int64_t row0 = trunc_sat(baseline - static_cast<float>(g->top));
                for (int r = 0; r < g->height; ++r) {
                    const int64_t y = row0 + r;
                    if (y < 0 || y >= bmp.height) continue;
                    const uint8_t* src = g->coverage + static_cast<ptrdiff_t>(r) * g->pitch;
                    for (int c = 0; c < g->width; ++c) {
                        const int64_t x = col0 + c;
                        if (x < 0 || x >= bmp.width || src[c] == 0) continue;
                        cov.cover(x, y, src[c]);
                    }
                }
                pen_x += g->advance;
            }
        }
        baseline += 1.35f * s;
    }
    // All lines share one blend, so touching glyphs of translucent text do not darken each other.
    cov.blend_into(ink, opacity);
}

void stamp_disc(Coverage& cov, float cx, float cy, float r) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
    // The radius is capped so the cast fits. Distances are measured between whole pixels: r = 1.5
    // covers a 3 × 3 block, as the corner's 1 + 1 = 2 is within 2.25.
    const int64_t R = static_cast<int64_t>(std::ceil(std::min(r, 1e9f)));
    const int64_t bx = trunc_sat(cx), by = trunc_sat(cy);
    const int64_t y_lo = std::max(by - R, int64_t{0}), y_hi = std::min(by + R, int64_t{cov.height()} - 1);
    const int64_t x_lo = std::max(bx - R, int64_t{0}), x_hi = std::min(bx + R, int64_t{cov.width()} - 1);
    const float r2 = r * r;
    for (int64_t y = y_lo; y <= y_hi; ++y) {
        const float dy = static_cast<float>(y - by);
        for (int64_t x = x_lo; x <= x_hi; ++x) {
            const float dx = static_cast<float>(x - bx);
            if (dx * dx + dy * dy <= r2) cov.cover(x, y, 255);
        }
    }
}

void fill_rect(Coverage& cov, float x0, float y0, float x1, float y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    // Both ends are included: x0 = 10.2 and x1 = 20.9 cover columns 10 to 20. Clipping to the
    // bitmap here meets the precondition of cover().
    const int64_t c0 = std::max(trunc_sat(x0), int64_t{0}), c1 = std::min(trunc_sat(x1), int64_t{cov.width()} - 1);
    const int64_t r0 = std::max(trunc_sat(y0), int64_t{0}), r1 = std::min(trunc_sat(y1), int64_t{cov.height()} - 1);
    for (int64_t y = r0; y <= r1; ++y)
        for (int64_t x = c0; x <= c1; ++x) cov.cover(x, y, 255);
}

void fill_triangle(Coverage& cov, Point a, Point b, Point c) {
    if (!finite(a) || !finite(b) || !finite(c)) return;
    const int64_t c0 = std::max(trunc_sat(std::min({a.x, b.x, c.x})), int64_t{0});
    const int64_t c1 = std::min(trunc_sat(std::max({a.x, b.x, c.x})), int64_t{cov.width()} - 1);
    const int64_t r0 = std::max(trunc_sat(std::min({a.y, b.y, c.y})), int64_t{0});
    const int64_t r1 = std::min(trunc_sat(std::max({a.y, b.y, c.y})), int64_t{cov.height()} - 1);
    // The sign tells on which side of p→q the point lies. A pixel is inside when its centre is on
    // the same side of all three edges; both signs are accepted, so the corner order does not
    // matter.
    auto edge = [](Point p, Point q, float x, float y) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    for (int64_t y = r0; y <= r1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        for (int64_t x = c0; x <= c1; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float e0 = edge(a, b, px, py), e1 = edge(b, c, px, py), e2 = edge(c, a, px, py);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) cov.cover(x, y, 255);
        }
    }
}

} // namespace

void stamp_disc(SlideBitmap& bmp, float cx, float cy, float r, Colour colour, float opacity) {
    Coverage cov(bmp);
    stamp_disc(cov, cx, cy, r);
    cov.blend_into(colour, opacity);
}

void fill_rect(SlideBitmap& bmp, float x0, float y0, float x1, float y1, Colour colour, float opacity) {
    Coverage cov(bmp);
    fill_rect(cov, x0, y0, x1, y1);
    cov.blend_into(colour, opacity);
}

void fill_triangle(SlideBitmap& bmp, Point a, Point b, Point c, Colour colour, float opacity) {
    Coverage cov(bmp);
    fill_triangle(cov, a, b, c);
    cov.blend_into(colour, opacity);
}

// Greedy wrapping at spaces only. With max_width 50 and 10 per character, "ab cd efg" becomes "ab
// cd" and "efg". A word wider than the limit gets a line of its own and is not split, spaces at
// the start of the text are dropped, and empty text gives no lines.
std::vector<std::u32string> wrap_text_lines(const std::u32string& text, float max_width,
                                            const std::function<float(char32_t)>& advance) {
    std::vector<std::u32string> lines;
    std::u32string current;
    auto width_of = [&](const std::u32string& s) {
        float w = 0;
        for (char32_t ch : s) w += advance(ch);
        return w;
    };
    size_t start = 0;
    for (;;) {
        const size_t sp = text.find(U' ', start);
        const std::u32string word = text.substr(start, sp == std::u32string::npos ? std::u32string::npos : sp - start);
        std::u32string candidate = current.empty() ? word : current + U' ' + word;
        if (current.empty() || width_of(candidate) <= max_width) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            current = word;
        }
        if (sp == std::u32string::npos) break;
        start = sp + 1;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

void draw_mark(SlideBitmap& bmp, const core::Mark& mark, TextFonts& fonts) {
    if (bmp.width == 0 || bmp.height == 0) return;
    const float v = static_cast<float>(bmp.width) / 1920.0f;
    const float opacity = clamp_opacity(mark.opacity);
    if (!std::isfinite(opacity) || !std::isfinite(mark.width)) return;
    const float width = std::min(mark.width, k_max_stroke_width);
    if (mark.kind == ToolKind::Text || mark.kind == ToolKind::Note) {
        draw_text_mark(bmp, mark, fonts, mark.kind == ToolKind::Note);
        return;
    }
    // Strokes and heads of the mark build one mask, blended once.
    Coverage cov(bmp);
    // On a bitmap 3840 wide v is 2, so a width of 4 gives a radius of 4 px; thin strokes never
    // fall below 0.6.
    const Pen pen{cov, std::max(width * 0.5f * v, 0.6f)};
    const Colour colour = colour_of(mark.color);
    switch (mark.kind) {
    case ToolKind::Pen:
    case ToolKind::Highlighter:
    case ToolKind::Line:
    case ToolKind::Arrow: {
        // Fewer than two points draw nothing, and the arrow code below may index p[1] and the last
        // but one.
        if (mark.pts.size() < 2) return;
        // A highlighter is always solid, as on the canvas.
        const DashPattern dash = mark.kind == ToolKind::Highlighter ? DashPattern{} : dash_pattern(mark.dash, v);
        dashed_path(pen, mark.pts, dash);
        if (mark.kind == ToolKind::Line || mark.kind == ToolKind::Arrow) {
            const float e = std::max(width * 2.5f, 8.0f) * v;
            const auto& p = mark.pts;
            // 0 means no heads, 1 a head at the last point, and other values heads at both ends,
            // each pointing away from its neighbouring point.
            if (mark.arrows != 0) arrow_at(pen, p[p.size() - 2], p.back(), e);
            if (mark.arrows != 0 && mark.arrows != 1) arrow_at(pen, p[1], p.front(), e);
        }
        cov.blend_into(colour, opacity);
        return;
    }
    case ToolKind::Rect: {
        auto box = box_of(bmp, mark);
        if (!box) return;
        if (mark.fill) {
            fill_rect(cov, box->x0, box->y0, box->x1, box->y1);
            // Blending now empties the mask, so the outline is painted over the fill instead of
            // merging with it.
            cov.blend_into(colour_of(mark.fill_color), opacity);
        }
        solid_polygon(pen, {{box->x0, box->y0}, {box->x1, box->y0}, {box->x1, box->y1}, {box->x0, box->y1}}, true);
        cov.blend_into(colour, opacity);
        return;
    }
    case ToolKind::Ellipse: {
        // draw_ellipse blends only the fill; the outline it leaves in the mask is painted by the
        // next line.
        if (auto box = box_of(bmp, mark)) draw_ellipse(pen, mark, *box, opacity);
        cov.blend_into(colour, opacity);
        return;
    }
    case ToolKind::Cloud: {
        if (auto box = box_of(bmp, mark)) draw_cloud(pen, mark, *box);
        cov.blend_into(colour, opacity);
        return;
    }
    default: return;
    }
}

} // namespace qm::exporter
