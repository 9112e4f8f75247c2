#include "qm/core/page_runs.hpp"

#include <algorithm>

namespace qm::core {
namespace {

// 64-bit end, so a run reaching past 2^32 never wraps onto low pages.
bool in_run(std::uint32_t page, std::uint32_t first, std::uint32_t count)
{
    return page >= first && std::uint64_t{page} < std::uint64_t{first} + count;
}

} // namespace

bool shows_page_in_run(const std::vector<Slide>& slides, std::uint32_t first, std::uint32_t count)
{
    return std::any_of(slides.begin(), slides.end(), [&](const Slide& s) {
        return std::any_of(s.items.begin(), s.items.end(),
                           [&](const PlacedPage& p) { return in_run(p.page, first, count); });
    });
}

void drop_page_run(std::vector<Slide>& slides, std::uint32_t first, std::uint32_t count)
{
    for (auto& slide : slides) {
        std::erase_if(slide.items, [&](const PlacedPage& p) { return in_run(p.page, first, count); });
        for (auto& p : slide.items)
            if (p.page >= first)
                p.page -= count;  // past the run, so page ≥ first + count
    }
}

void drop_all_placed_pages(std::vector<Slide>& slides)
{
    for (auto& slide : slides)
        slide.items.clear();
}

} // namespace qm::core
