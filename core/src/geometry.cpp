// Compiled with -ffp-contract=off: the worked results depend on every product
// being rounded on its own.
#include "qm/core/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace qm::core {
namespace {

using Box = MarkBox;

// Bounding box of the points that have no NaN coordinate; all zero when none has.
Box bounding_box(const std::vector<Point>& pts) {
    bool any = false;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (const auto& p : pts) {
        // A NaN used as the first value would stick, because std::min and std::max keep their
        // first argument when the comparison is false.
        if (std::isnan(p.x) || std::isnan(p.y)) continue;
        if (!any) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            any = true;
        } else {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    }
    return Box{min_x, min_y, max_x - min_x, max_y - min_y};
}

// The point box gets a least width of 8 and a least height from the font size, then a margin of 1
// all round. A single point at x = 10 is hit from x = 9 to x = 19.
bool text_box_hit(const Mark& m, float x, float y) {
    Box b = bounding_box(m.pts);
    float bw = std::max(b.width, 8.0f);
    float bh = std::max(b.height, m.font_size / ref_px_per_y);
    return b.left - 1.0f <= x && x <= b.left + bw + 1.0f && b.top - 1.0f <= y && y <= b.top + bh + 1.0f;
}

// Hits the outline alone: the point must lie within tol of an edge and inside that edge's span,
// widened by tol to cover the corners. For a box 100 wide and 50 high at the origin with tol 2,
// (50, 1) hits and (50, 25) misses.
bool rect_border_hit(const Mark& m, float x, float y, float tol) {
    Box b = bounding_box(m.pts);
    float right = b.left + b.width;
    float bottom = b.top + b.height;
    bool near_h = (std::fabs(y - b.top) <= tol || std::fabs(y - bottom) <= tol) && b.left - tol <= x &&
                  x <= right + tol;
    bool near_v = (std::fabs(x - b.left) <= tol || std::fabs(x - right) <= tol) && b.top - tol <= y &&
                  y <= bottom + tol;
    return near_h || near_v;
}

bool ellipse_hit(const Mark& m, float x, float y, float tol) {
    Box b = bounding_box(m.pts);
    // Both radii are divisors below, so the floor keeps a flat box from dividing by zero.
    float rx = std::max(b.width / 2.0f, 0.5f);
    float ry = std::max(b.height / 2.0f, 0.5f);
    float cx = b.left + rx;
    float cy = b.top + ry;
    float ux = (x - cx) / rx;
    float uy = (y - cy) / ry;
    // s is 1 on the outline, less inside and more outside. Its difference from 1 times the smaller
    // radius stands in for the real distance: with radii 40 and 20 and equal scales, a point 44
    // right of the centre has s = 1.1 and counts as 2 away.
    float s = std::sqrt(ux * ux + uy * uy);
    float lhs = tol * ref_px_per_x;
    float rhs = std::min(rx * ref_px_per_x, ry * ref_px_per_y) * std::fabs(s - 1.0f);
    return lhs >= rhs;
}

bool polyline_hit(const Mark& m, float x, float y, float tol) {
    const float px = x * ref_px_per_x;
    const float py = y * ref_px_per_y;
    const float limit = tol * ref_px_per_x;
    for (size_t i = 0; i + 1 < m.pts.size(); ++i) {
        float ax = m.pts[i].x * ref_px_per_x, ay = m.pts[i].y * ref_px_per_y;
        float bx = m.pts[i + 1].x * ref_px_per_x, by = m.pts[i + 1].y * ref_px_per_y;
        float dx = bx - ax, dy = by - ay;
        float len2 = dx * dx + dy * dy;
        float t = 0;
        // A segment of zero length keeps t = 0 and is measured as a point. From (0, 0) to (10, 0),
        // the point (4, 3) gives t = 40 / 100 = 0.4 and a distance of 3; the clamp below holds t
        // to the segment's ends.
        if (!(len2 <= 0.0f)) t = ((px - ax) * dx + (py - ay) * dy) / len2;
        t = std::min(std::max(t, 0.0f), 1.0f);
        float qx = px - (ax + t * dx);
        float qy = py - (ay + t * dy);
        float dist = std::sqrt(qx * qx + qy * qy);
        if (dist <= limit) return true;
    }
    return false;
}

} // namespace

MarkBox mark_box(const std::vector<Point>& pts) { return bounding_box(pts); }

namespace {
constexpr double reference_output_width = 1920;
}

float output_unit(float canvas_width) { return canvas_width / static_cast<float>(reference_output_width); }

double text_mark_px(double font_size, double canvas_width)
{
    return std::max(font_size * canvas_width / reference_output_width, 6.0);
}

double stroke_mark_px(double width, double canvas_width)
{
    const double px = width * canvas_width / reference_output_width;
    // Written this way, a NaN also ends up as 1.2.
    return px >= 1.2 ? px : 1.2;
}

ArrowHead arrow_head(Point from, Point tip, float size) {
    float dx = tip.x - from.x, dy = tip.y - from.y;
    // The floor keeps the division defined when from equals tip; all three corners then fall on
    // the tip.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    dx /= len;
    dy /= len;
    // From (0, 0) to (100, 0) with size 10, the base centre is 16 behind the tip and the corners
    // are (84, -7) and (84, 7).
    const float bx = tip.x - dx * 1.6f * size, by = tip.y - dy * 1.6f * size;
    const float hw = 0.7f * size;
    return ArrowHead{tip, {bx + dy * hw, by - dx * hw}, {bx - dy * hw, by + dx * hw}};
}

bool mark_is_hit(const Mark& m, float x, float y) {
    // Text is tested before the point count because its box works from a single point, while the
    // other kinds need two.
    if (is_text_kind(m.kind)) return text_box_hit(m, x, y);
    if (m.pts.size() < 2) return false;
    const float tol = (m.width * 0.5f + 6.0f) / ref_px_per_x;
    switch (m.kind) {
    case ToolKind::Rect:
    case ToolKind::Cloud: return rect_border_hit(m, x, y, tol);
    case ToolKind::Ellipse: return ellipse_hit(m, x, y, tol);
    default: return polyline_hit(m, x, y, tol);
    }
}

std::optional<uint64_t> hit_test_mark(const Project& project, size_t slide, float x, float y) {
    if (slide >= project.slides.size()) return std::nullopt;
    const auto& marks = project.slides[slide].marks;
    // Walks from the last mark to the first, so the later mark wins where several overlap.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it)
        if (mark_is_hit(*it, x, y)) return it->id;
    return std::nullopt;
}

std::vector<CloudSegment> cloud_outline(float w, float h, float factor, float sw) {
    std::vector<CloudSegment> out;
    // The negated tests also reject NaN sizes. A NaN factor passes the clamp below, makes d NaN
    // and is caught by the isfinite check.
    if (!(w > 0.5f) || !(h > 0.5f)) return out;
    float f = std::min(std::max(factor, 0.05f), 0.5f);
    float a = std::min(w, h) * f * 0.5f;
    // d is the least chord of one bump and s the sampling step along the edges. With w = 400, h =
    // 200, factor 0.2 and sw = 2: a = 20, b = max(20, 8) = 20, d = 70 and s = 8.75.
    float b = std::max(a, 4.0f * sw);
    float d = std::max(3.5f * b, 8.0f * sw);
    float s = std::max(d / 8.0f, 0.5f);
    if (!std::isfinite(d) || !std::isfinite(w) || !std::isfinite(h)) return out;
    // A long thin rectangle with a fine stroke would need an unbounded number of
    // samples; coarsen the step so one outline never takes more than a million.
    constexpr float max_samples = 1.0e6f;
    if ((2.0f * (w + h)) / s > max_samples) s = (2.0f * (w + h)) / max_samples;

    std::vector<Point> pts;
    const Point corners[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
    for (int e = 0; e < 4; ++e) {
        Point A = corners[e];
        Point B = corners[e + 1];
        float Dx = B.x - A.x, Dy = B.y - A.y;
        float steps = std::ceil((std::fabs(Dx) + std::fabs(Dy)) / s);
        // Each edge gives at least its start corner and leaves out its end, which the next edge
        // supplies; the first point is repeated after the loop to close the outline.
        auto n = static_cast<size_t>(std::max(steps, 1.0f));
        for (size_t k = 0; k < n; ++k) {
            float kf = static_cast<float>(k), nf = static_cast<float>(n);
            pts.push_back({A.x + Dx * kf / nf, A.y + Dy * kf / nf});
        }
    }
    pts.push_back(pts.front());

    const size_t N = pts.size();
    const float cx = w / 2.0f, cy = h / 2.0f;
    size_t i = 0;
    while (i + 1 < N) {
        Point P = pts[i];
        size_t j = i;
        for (;;) {
            // When the samples run out before the chord reaches d, the segment ends on the closing
            // point, so the outline meets its start even if the last bump is short. j always ends
            // up past i, which guarantees progress.
            if (j == N - 2) {
                j = N - 1;
                break;
            }
            ++j;
            float ex = pts[j].x - P.x, ey = pts[j].y - P.y;
            if (std::sqrt(ex * ex + ey * ey) >= d) break;
        }
        Point Q = pts[j];
        float Dx = Q.x - P.x, Dy = Q.y - P.y;
        float L = std::max(std::sqrt(Dx * Dx + Dy * Dy), 0.001f);
        float nx = -Dy / L, ny = Dx / L;
        float mx = (P.x + Q.x) / 2.0f, my = (P.y + Q.y) / 2.0f;
        // A negative dot product means the normal points towards the centre, so it is flipped to
        // make the bump face outwards.
        if ((mx - cx) * nx + (my - cy) * ny < 0.0f) {
            nx = -nx;
            ny = -ny;
        }
        float r = L / 2.0f;
        CloudSegment seg;
        seg.start = P;
        // The control points sit a tenth of the chord in from each end and half a chord outwards.
        // A chord from (0, 0) to (70, 0) on the top edge gives (7, -35) and (63, -35).
        seg.control1 = {P.x + 0.1f * Dx + r * nx, P.y + 0.1f * Dy + r * ny};
        seg.control2 = {Q.x - 0.1f * Dx + r * nx, Q.y - 0.1f * Dy + r * ny};
        seg.end = Q;
        out.push_back(seg);
        i = j;
    }
    return out;
}

} // namespace qm::core
