/*
 * Turns page sizes in points into a short label. The first page gives the millimetres and, if it
 * matches a known paper, a name prefix; the others are then checked against it.
 */
#include "qm/results/page_size_label.hpp"

#include "qm/i18n/tr.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace qm::results {

namespace {

struct Paper {
    std::string_view name;
    float short_side;
    float long_side;
};

constexpr std::array<Paper, 6> papers{{
    {"A0", 841, 1189},
    {"A1", 594, 841},
    {"A2", 420, 594},
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"Letter", 216, 279},
}};

// Allowed per side, inclusive. A4 and Letter lie 6 and 18 mm apart, so no size matches two papers
// and the table's order is free.
constexpr float tolerance_mm = 3.0f;

float to_mm(float points) { return points * 25.4f / 72.0f; }

// lround has no defined result for NaN or infinity, so those show as 0.
long whole_mm(float mm) { return std::isfinite(mm) ? std::lround(mm) : 0; }

} // namespace

std::optional<std::string_view> paper_name(float width_mm, float height_mm)
{
    // Sorting the sides lets a landscape page match the same entry as a portrait one.
    const float s = std::min(width_mm, height_mm);
    const float l = std::max(width_mm, height_mm);
    for (const auto& p : papers) {
        if (std::fabs(s - p.short_side) <= tolerance_mm && std::fabs(l - p.long_side) <= tolerance_mm)
            return p.name;
    }
    return std::nullopt;
}

std::string page_size_label(std::span<const render::PageSize> sizes)
{
    if (sizes.empty())
        return {};
    const float w = to_mm(sizes.front().first);
    const float h = to_mm(sizes.front().second);
    std::string prefix;
    if (auto name = paper_name(w, h))
        prefix = fmt::format("{} · ", *name);
    for (const auto& [pw, ph] : sizes) {
        // Orientation counts: a landscape page among portrait ones is another size.
        if (std::fabs(to_mm(pw) - w) > tolerance_mm || std::fabs(to_mm(ph) - h) > tolerance_mm)
            return prefix + i18n::tr("nhiều khổ");
    }
    // 595 by 842 points is 209.9 by 297.0 mm and reads "A4 · 210 × 297 mm"; the sides keep the
    // page's own order.
    return fmt::format("{}{} × {} mm", prefix, whole_mm(w), whole_mm(h));
}

} // namespace qm::results
