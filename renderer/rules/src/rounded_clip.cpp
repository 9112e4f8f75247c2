/*
 * Cuts a box to a rounded rectangle by emitting plain boxes: rows for the upper corner band, one
 * piece for the middle, rows for the lower band. Every piece cut to the clip goes through one
 * helper that intersects it with the box and drops empty results. A separate function maps a piece
 * back to the part of the source it shows.
 */
#include "qm/renderer/rounded_clip.hpp"

#include <algorithm>
#include <cmath>

namespace qm::renderer {

namespace {

bool usable(const ClipBox& b)
{
    return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height) &&
           b.width > 0 && b.height > 0;
}

// `box` cut to the horizontal span [left, right) and vertical span [top, bottom); nothing when empty.
void add_cut(std::vector<ClipBox>& out, const ClipBox& box, double left, double top, double right, double bottom)
{
    const double x0 = std::max(box.x, left), x1 = std::min(box.x + box.width, right);
    const double y0 = std::max(box.y, top), y1 = std::min(box.y + box.height, bottom);
    if (x1 > x0 && y1 > y0)
        out.push_back({x0, y0, x1 - x0, y1 - y0});
}

} // namespace

std::vector<ClipBox> rounded_clip_parts(const ClipBox& box, const ClipBox& clip, double radius, double row)
{
    std::vector<ClipBox> out;
    if (!usable(box))
        return out;
    if (!usable(clip)) {
        out.push_back(box);
        return out;
    }
    const double left = clip.x, right = clip.x + clip.width, top = clip.y, bottom = clip.y + clip.height;
    // Half the shorter side is the limit, so the corner bands never overlap: a 40 x 20 clip with
    // radius 50 gets 10, and its empty middle band is dropped.
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(clip.width, clip.height) / 2) : 0.0;
    // A zero row height would keep the row loop from advancing; the negated test also catches NaN.
    if (r <= 0 || !(row > 0) || !std::isfinite(row)) {
        add_cut(out, box, left, top, right, bottom);
        return out;
    }
    // Only the rows the box reaches are made.
    const auto corner_band = [&](double band_top, double band_bottom, bool upper) {
        const double from = std::max(band_top, box.y), to = std::min(band_bottom, box.y + box.height);
        if (to <= from)
            return;
        // Rows on a grid from the band's edge, so that they meet the arc the
        // same way wherever the box lies.
        double y = band_top + std::floor((from - band_top) / row) * row;
        // The first row may start above the box, and add_cut trims it: band top 10, row 1 and box
        // top 12.4 start at 12.
        for (; y < to; y += row) {
            const double mid = y + row / 2;
            const double dy = upper ? (top + r) - mid : mid - (bottom - r);
            // With radius 10 and row 1, the outermost row has dy 9.5 and is inset by about 6.88 on
            // each side. The max keeps the root real when a tall row's middle lies beyond the arc.
            const double inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
            add_cut(out, box, left + inset, std::max(y, band_top), right - inset, std::min(y + row, band_bottom));
        }
    };
    corner_band(top, top + r, true);
    add_cut(out, box, left, top + r, right, bottom - r);
    corner_band(bottom - r, bottom, false);
    return out;
}

ClipBox source_of_part(const ClipBox& box, const ClipBox& source, const ClipBox& part)
{
    if (!(box.width > 0) || !(box.height > 0))
        return source;
    const double sx = source.width / box.width, sy = source.height / box.height;
    return {source.x + (part.x - box.x) * sx, source.y + (part.y - box.y) * sy, part.width * sx, part.height * sy};
}

} // namespace qm::renderer
