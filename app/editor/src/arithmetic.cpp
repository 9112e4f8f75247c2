/*
 * Computes page geometry and the backdrop picture as pure functions of their arguments, with no
 * state kept between calls. Positions and sizes are slide percent: x and w of the slide's width, y
 * and height of its height, so each height is derived from the width, the page aspect and the
 * output size. A new page goes from the centred case through a scan for free room to a grid that
 * moves the other pages too. Cropping works from a given frame, and its results pass through the
 * shared page clamps, where a number that is not finite yields no result instead of a broken
 * frame.
 */
#include "qm/editor/arithmetic.hpp"

#include "qm/core/model.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qm::editor {

namespace {

constexpr float gap = 1.5f;           // between pages, slide percent
constexpr float scan_step = 2.0f;
constexpr float scan_left = 4.0f;
constexpr float scan_top = 6.0f;
// The extra 0.01 absorbs rounding: a page 46 wide at x = 50 ends at 96 and must still pass.
constexpr float scan_bound = 96.01f;  // right and bottom bound of the free-spot scan
// Tried from wide to narrow, so a page shrinks only when the wider size has no free spot.
constexpr std::array<float, 3> size_limits{46.0f, 36.0f, 28.0f};

constexpr float crop_side_max = 0.8f;
constexpr float crop_pair_max = 0.95f;
// What the pair limit leaves of a page (1 - 0.95); also a floor that keeps divisors above zero.
constexpr float min_visible = 0.05f;

bool finite(float v) { return std::isfinite(v); }

// Percent of width becomes percent of height through the output ratio: a square page 46 wide on a
// 16:9 slide is about 81.8 high.
float height_of(float w, float aspect, OutputSize out)
{
    return w * out.width / out.height / core::divisor_aspect(aspect);
}

struct Rect {
    float x, y, w, h;
};

// One clear side is enough, and a distance of exactly the gap counts. A NaN coordinate makes its
// comparisons false, so such a page tends to block a spot rather than free it.
bool apart(const Rect& c, const Rect& r)
{
    return c.x + c.w + gap <= r.x || r.x + r.w + gap <= c.x || c.y + c.h + gap <= r.y || r.y + r.h + gap <= c.y;
}

// Scans row by row from the top left and takes the first fit. Beside a page at x = 4 and 46 wide,
// the next column clear of the gap is x = 52: a width of 46 would end at 98 and fail, while 36
// ends at 88 and fits.
std::optional<Placement> free_spot(std::span<const Rect> taken, float w90, float aspect, OutputSize out)
{
    for (float limit : size_limits) {
        const float w = std::min(w90, limit);
        const float h = height_of(w, aspect, out);
        for (int row = 0;; ++row) {
            const float y = scan_top + scan_step * static_cast<float>(row);
            // Written as a negation so that a NaN height ends the loop, which has no other exit.
            if (!(y + h <= scan_bound))
                break;
            for (int col = 0;; ++col) {
                const float x = scan_left + scan_step * static_cast<float>(col);
                if (!(x + w <= scan_bound))
                    break;
                const Rect candidate{x, y, w, h};
                if (std::all_of(taken.begin(), taken.end(), [&](const Rect& r) { return apart(candidate, r); }))
                    return Placement{x, y, w, std::nullopt};
            }
        }
    }
    return std::nullopt;
}

// Lays out the existing pages and the new one together, the new one last. Five pages give ceil(√5)
// = 3 columns and 2 rows, with cells (92 - 3) / 3 ≈ 29.67 wide and (90 - 1.5) / 2 = 44.25 high.
Placement grid(std::span<const PageFrame> existing, float aspect, OutputSize out)
{
    std::vector<float> aspects;
    aspects.reserve(existing.size() + 1);
    for (const auto& p : existing)
        aspects.push_back(p.aspect);
    aspects.push_back(aspect);
    const auto n = static_cast<std::uint32_t>(aspects.size());
    const auto ncols = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<float>(n))));
    const std::uint32_t nrows = (n + ncols - 1) / ncols;
    const float fc = static_cast<float>(ncols);
    const float fr = static_cast<float>(nrows);
    const float cw = (92.0f - gap * (fc - 1.0f)) / fc;
    const float ch = (90.0f - gap * (fr - 1.0f)) / fr;

    std::vector<PageFrame> cells;
    cells.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float a = core::divisor_aspect(aspects[i]);
        // The page fills the cell's width unless its height would then exceed the cell; the spare
        // room is split evenly on both sides below.
        float w = std::min(cw, ch * a * out.height / out.width);
        if (std::isnan(w))
            w = cw;
        const float h = w * out.width / out.height / a;
        const float col = static_cast<float>(i % ncols);
        const float row = static_cast<float>(i / ncols);
        const float x = (cw - w) / 2.0f + col * (cw + gap) + scan_left;
        const float y = (ch - h) / 2.0f + row * (ch + gap) + scan_top;
        cells.push_back({x, y, w, aspects[i]});
    }
    // The last cell is the new page's. The others stay in the order of `existing`, which is how a
    // caller can match them to their pages.
    Placement placed{cells.back().x, cells.back().y, cells.back().w, std::nullopt};
    cells.pop_back();
    placed.grid = std::move(cells);
    return placed;
}

// √(a² + b²) in single precision, as the backdrop's colours are defined.
float hypot32(float a, float b) { return std::sqrt(a * a + b * b); }

float clamp_side(float v) { return std::clamp(v, 0.0f, crop_side_max); }

// A side that moved stops where it and its opposite side reach the pair limit.
float limit_pair(float moved, float other) { return std::min(moved, std::max(crop_pair_max - other, 0.0f)); }

} // namespace

// Halves go away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) { return std::round(v); }

// Sides are at least 1 because the layout divides by both of them.
OutputSize output_size(std::int64_t width, std::int64_t height)
{
    return {static_cast<float>(std::max<std::int64_t>(width, 1)), static_cast<float>(std::max<std::int64_t>(height, 1))};
}

Placement place_page(bool slide_has_rows, std::span<const PageFrame> existing, float aspect, OutputSize out)
{
    const float a = core::divisor_aspect(aspect);
    // The width at which the page is 90 percent of the slide's height.
    const float w90 = 90.0f * a * out.height / out.width;
    // A first page is centred: 16:9 on a 16:9 slide has w90 = 90, is cut to 85 and lands at (7.5,
    // 7.5). With rows but an empty `existing`, the scan runs instead and starts at its top left
    // corner.
    if (!slide_has_rows) {
        const float w = std::min(w90, 85.0f);
        const float h = w * out.width / out.height / a;
        return {(100.0f - w) / 2.0f, (100.0f - h) / 2.0f, w, std::nullopt};
    }
    std::vector<Rect> taken;
    taken.reserve(existing.size());
    for (const auto& q : existing)
        taken.push_back({q.x, q.y, q.w, height_of(q.w, q.aspect, out)});
    if (auto spot = free_spot(taken, w90, a, out))
        return *spot;
    return grid(existing, a, out);
}

// Computes the whole result from `start`, so dx and dy are measured from that state. With w = 40,
// x = 20 and no crop, dragging the left edge by 10 crops 10 / 40 = 0.25, giving w = 30 and x = 30;
// the right edge stays at 60.
std::optional<FrameState> crop_drag(const FrameState& start, float page_aspect, float slide_aspect, int code,
                                    float dx, float dy)
{
    if (code < 0 || code > 7 || !finite(dx) || !finite(dy))
        return std::nullopt;
    const auto [l, r, t, b] = start.crop;
    const float w0 = start.w;
    const float a0 = core::divisor_aspect(start.aspect);
    const float frame_h = w0 / a0 * slide_aspect;  // frame height, slide-height percent
    const float vw = std::max(1.0f - l - r, min_visible);
    const float vh = std::max(1.0f - t - b, min_visible);
    // Slide percent becomes a fraction of the uncropped page, the unit of the crop sides.
    const float fx = dx / w0 * vw;
    const float fy = dy / frame_h * vh;

    // Codes 0 to 3 move one edge; 4 to 7 are corners and move two.
    const bool left = code == 0 || code == 4 || code == 6;
    const bool right = code == 1 || code == 5 || code == 7;
    const bool top = code == 2 || code == 4 || code == 5;
    const bool bottom = code == 3 || code == 6 || code == 7;
    float l2 = l, r2 = r, t2 = t, b2 = b;
    // A moving left or top edge stops where the page's position would leave
    // 0..85: clamped there, the page would shift and take the opposite edge
    // with it. (Bounds of the side's raw value; the cap and the pair limit
    // still come last.)
    auto keep_within = [](float v, float at_zero, float at_max) {
        // Bounds that are not finite, as from a zero width, are no limit.
        if (!finite(at_zero) || !finite(at_max))
            return v;
        // std::clamp needs its low bound first, and a negative width would swap the two.
        return std::clamp(v, std::min(at_zero, at_max), std::max(at_zero, at_max));
    };
    if (left)
        l2 = limit_pair(clamp_side(keep_within(l + fx, 1.0f - r - (start.x + w0) * vw / w0,
                                               1.0f - r - (start.x + w0 - core::page_position_max) * vw / w0)),
                        r);
    if (right)
        r2 = limit_pair(clamp_side(r - fx), l);
    if (top)
        t2 = limit_pair(clamp_side(keep_within(t + fy, t - start.y * vh / frame_h,
                                               t + (core::page_position_max - start.y) * vh / frame_h)),
                        b);
    if (bottom)
        b2 = limit_pair(clamp_side(b - fy), t);

    const float u = 1.0f - l2 - r2;
    const float vw2 = std::max(u, min_visible);
    const float vh2 = std::max(1.0f - t2 - b2, min_visible);
    // A purely vertical drag keeps the width exactly, with no rounding from a rescale.
    const float w = (code == 2 || code == 3) ? w0 : w0 * u / vw;
    const float x = left ? start.x + (w0 - w) : start.x;
    const float y = top ? start.y + (t2 - t) / vh * frame_h : start.y;
    const float aspect = page_aspect * vw2 / vh2;

    const auto cw = clamp_page_width(w);
    const auto cx = clamp_page_position(x);
    const auto cy = clamp_page_position(y);
    if (!cw || !cx || !cy || !finite(aspect))
        return std::nullopt;
    return FrameState{{l2, r2, t2, b2}, *cx, *cy, *cw, aspect};
}

// Undoes a crop without moving the visible part, unless a clamp steps in: w = 30 at x = 30 with
// 0.25 cropped on the left becomes w = 40 at x = 20.
std::optional<FrameState> reset_crop(const FrameState& now, float page_aspect, float slide_aspect)
{
    const float p = core::divisor_aspect(page_aspect);
    const float wf = now.w / std::max(1.0f - now.crop.left - now.crop.right, min_visible);
    const auto x = clamp_page_position(now.x - now.crop.left * wf);
    const auto y = clamp_page_position(now.y - slide_aspect * now.crop.top * wf / p);
    const auto w = clamp_page_width(wf);
    if (!x || !y || !w)
        return std::nullopt;
    return FrameState{core::Crop{}, *x, *y, *w, page_aspect};
}

std::optional<float> clamp_page_width(float w)
{
    // std::clamp would let a NaN through and turn an infinity into a limit, so both are refused
    // first.
    if (!finite(w))
        return std::nullopt;
    return std::clamp(w, core::page_width_min, core::page_width_max);
}

std::optional<float> clamp_frame_aspect(float aspect)
{
    if (!finite(aspect))
        return std::nullopt;
    return std::clamp(aspect, core::frame_aspect_min, core::frame_aspect_max);
}

std::optional<float> clamp_page_position(float v)
{
    if (!finite(v))
        return std::nullopt;
    return std::clamp(v, 0.0f, core::page_position_max);
}

// True for a first nudge, another page, a changed revision or a pause of at least 800 ms; 799 ms
// is still the same run. A `now` before the last time counts as no pause.
bool nudge_files_step(std::optional<std::chrono::steady_clock::time_point> last_time, std::int32_t last_id,
                      std::uint64_t last_revision, std::int32_t id, std::uint64_t revision,
                      std::chrono::steady_clock::time_point now)
{
    if (!last_time || last_id != id || last_revision != revision)
        return true;
    const auto elapsed = std::max(now - *last_time, std::chrono::steady_clock::duration::zero());
    return elapsed >= std::chrono::milliseconds(800);
}

// The result is always 0 to 7: preset 9 wraps to 1, and -1 with top page 10 gives 2. A missing or
// negative page gives 0.
std::uint8_t resolve_backdrop_preset(int preset, std::optional<std::int64_t> top_page)
{
    std::int64_t p = preset;
    if (preset < 0)
        p = top_page.value_or(0);
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(p, 0)) & 7u);
}

// Returns rows from the top, four bytes a pixel, the last one 255. Each pixel starts as a dark
// radial gradient; then two accent glows are blended over it in turn.
std::vector<std::uint8_t> backdrop_pixels(std::uint8_t preset)
{
    static constexpr std::array<std::array<float, 3>, backdrop_preset_count> palette{{
        {122, 75, 255},
        {255, 122, 26},
        {31, 166, 122},
        {45, 127, 249},
        {229, 72, 77},
        {200, 162, 26},
        {224, 69, 123},
        {59, 180, 200},
    }};
    const auto& accent = palette[preset & 7u];
    std::vector<std::uint8_t> out(static_cast<std::size_t>(backdrop_width) * backdrop_height * 4);
    auto blend = [&](std::array<float, 3>& c, float d, float strength) {
        if (!(d < 1.0f))
            return;
        const float s = 1.0f - d;
        // A smoothstep falloff times the glow's strength out of 255: at d = 0.5 with strength 85
        // the accent's share is 0.5 × 85 / 255 ≈ 0.167.
        const float q = s * s * (3.0f - 2.0f * s) * strength / 255.0f;
        for (int k = 0; k < 3; ++k)
            c[k] = c[k] * (1.0f - q) + accent[k] * q;
    };
    std::size_t at = 0;
    for (int i = 0; i < backdrop_height; ++i) {
        const float v = (static_cast<float>(i) + 0.5f) / static_cast<float>(backdrop_height);
        for (int j = 0; j < backdrop_width; ++j) {
            const float u = (static_cast<float>(j) + 0.5f) / static_cast<float>(backdrop_width);
            const float t = std::min(hypot32((u - 0.5f) / 1.2f, (v - 0.4f) / 0.9f) / 0.7f, 1.0f);
            std::array<float, 3> c{26.0f - 15.0f * t, 29.0f - 17.0f * t, 34.0f - 20.0f * t};
            blend(c, hypot32((u - 0.3f) / 0.45f, (v - 0.35f) / 0.55f) / 0.7f, 85.0f);
            blend(c, hypot32((u - 0.75f) / 0.4f, (v - 0.7f) * 2.0f) / 0.7f, 51.0f);
            // The cast drops the fraction; the clamp keeps the value in a byte's range, outside
            // which the conversion is undefined.
            for (float ch : c)
                out[at++] = static_cast<std::uint8_t>(std::clamp(ch, 0.0f, 255.0f));
            out[at++] = 255;
        }
    }
    return out;
}

} // namespace qm::editor
