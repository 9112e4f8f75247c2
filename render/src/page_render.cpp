/*
 * Supplies the preview marks and the size and pixel arithmetic that page rendering uses. A key put
 * in by add_preview_key stays in a mutex-guarded, process-wide set until take_preview_key removes
 * it. fit_render_size chooses bitmap dimensions from a page size and two limits, while halve_image
 * shrinks a finished bitmap.
 */
#include "qm/render/page_render.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace qm::render {

namespace {

struct PreviewKeys {
    std::mutex mutex;
    std::unordered_set<RenderKey> keys;
};

PreviewKeys& preview_keys() {
    // Allocated once and never freed, so threads still running at process exit can go on using it.
    static auto& value = *new PreviewKeys;
    return value;
}

}  // namespace

void add_preview_key(RenderKey key) {
    auto& p = preview_keys();
    std::lock_guard lock(p.mutex);
    p.keys.insert(key);
}

bool take_preview_key(RenderKey key) {
    auto& p = preview_keys();
    std::lock_guard lock(p.mutex);
    // True only for the first take after an add; adding a key twice before it is taken still
    // counts once.
    return p.keys.erase(key) > 0;
}

// The width decides first, and the height limit takes over if the page comes out too tall. A
// 600x800 page at width 300 would be 400 high; with a limit of 200 it becomes 150x200. A broken
// page side counts as 1.
BitmapSize fit_render_size(float page_width_pt, float page_height_pt, std::uint32_t width,
                           std::uint32_t max_height) {
    const double pw = std::isfinite(page_width_pt) && page_width_pt > 0 ? page_width_pt : 1.0;
    const double ph = std::isfinite(page_height_pt) && page_height_pt > 0 ? page_height_pt : 1.0;
    double w = std::max<std::uint32_t>(width, 1);
    double h = std::round(ph * w / pw);
    const double limit = std::max<std::uint32_t>(max_height, 1);
    if (h > limit) {
        h = limit;
        w = std::round(pw * limit / ph);
    }
    // A very narrow page can round to 0, so each side is kept at 1 or more.
    auto clamp_side = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(v, 1.0, 4'294'967'295.0));
    };
    return {clamp_side(w), clamp_side(h)};
}

// An odd last row or column is dropped: width 5 gives 2, made from columns 0 to 3. A side of 1
// stays 1, and the clamped indexes then read the same pixel twice.
PageImage halve_image(const PageImage& src) {
    const std::uint32_t w = src.width, h = src.height;
    PageImage out;
    out.width = std::max<std::uint32_t>(w / 2, 1);
    out.height = std::max<std::uint32_t>(h / 2, 1);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // With too few source bytes the result keeps its size and is all zeros.
    if (w == 0 || h == 0 || src.pixels.size() < static_cast<std::size_t>(w) * h * 4) return out;
    auto at = [&](std::uint32_t x, std::uint32_t y) { return src.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4; };
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const std::uint8_t *a = at(x0, y0), *b = at(x1, y0), *c = at(x0, y1), *d = at(x1, y1);
            std::uint8_t* o = out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
            // Adding 2 rounds to nearest: a sum of 2 gives 1, a sum of 1 gives 0.
            for (int ch = 0; ch < 4; ++ch) o[ch] = static_cast<std::uint8_t>((a[ch] + b[ch] + c[ch] + d[ch] + 2) >> 2);
        }
    }
    return out;
}

}  // namespace qm::render
