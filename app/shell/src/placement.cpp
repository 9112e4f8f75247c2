/*
 * Works out where a window goes in a work area, first from an estimated size and then from the
 * real one. estimated_size scales the design size by dpi, and centred_position turns a size into a
 * top-left corner. Once the real size is known, corrected_position gives a new corner only if the
 * window sticks out of the area.
 */
#include "qm/shell/placement.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <fmt/format.h>

namespace qm::shell {

double placement_scale(double dpi)
{
    // The negated test also sends NaN to 96, so the scale is never below 1; 144 dpi gives 1.5.
    if (!(dpi >= 97.0))
        dpi = 96.0;
    return dpi / 96.0;
}

int saturating_int(double v)
{
    // Casting NaN or an out-of-range double to int is undefined, so these cases are settled before
    // the cast, which drops the fraction.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

Size estimated_size(double dpi)
{
    double s = placement_scale(dpi);
    return {saturating_int(design_width * s), saturating_int(design_height * s)};
}

// A width of 1280 in an area 1920 wide gives an offset of (1920 - 1280) / 2 = 320. A window larger
// than the area gets offset 0 and starts at the area's left or top edge.
Point centred_position(const Rect& work, int w, int h)
{
    // 64-bit so extreme sizes cannot overflow.
    auto half = [](int64_t span, int64_t size) { return std::max<int64_t>(0, (span - size) / 2); };
    return {static_cast<int>(work.left + half(work.width(), w)),
            static_cast<int>(work.top + half(work.height(), h))};
}

bool inside_work_area(const Rect& work, int x, int y, int w, int h)
{
    // Touching an edge still counts as inside. The sums are 64-bit so that x + w cannot overflow.
    return x >= work.left && y >= work.top && int64_t{x} + w <= work.right &&
           int64_t{y} + h <= work.bottom;
}

std::string placement_line(Size e, Point p)
{
    return fmt::format("[win] đặt giữa vùng làm việc (ước {}x{}) → {},{}", e.width, e.height, p.x, p.y);
}

std::string correction_line(Size r, Point from, Point to)
{
    return fmt::format("[win] chỉnh vị trí sau khi hiện {}x{}: {},{} → {},{}", r.width, r.height,
                       from.x, from.y, to.x, to.y);
}

std::optional<Point> corrected_position(const Rect& work, Point pos, Size real)
{
    if (inside_work_area(work, pos.x, pos.y, real.width, real.height))
        return std::nullopt;
    return centred_position(work, real.width, real.height);
}

} // namespace qm::shell
