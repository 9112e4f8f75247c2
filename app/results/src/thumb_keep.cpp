#include "qm/results/thumb_keep.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace qm::results {

namespace {

constexpr std::uint64_t far_away = std::numeric_limits<std::uint64_t>::max();

// Pages between `page` and the nearest view (0 inside one).
std::uint64_t distance_to_views(std::uint32_t page, std::span<const PageRun> views)
{
    std::uint64_t best = far_away;
    for (const PageRun& v : views) {
        if (v.end <= v.first)
            continue;
        std::uint64_t d = 0;
        if (page < v.first)
            d = v.first - page;
        else if (page >= v.end)
            d = std::uint64_t{page} - (v.end - 1);
        best = std::min(best, d);
    }
    return best;
}

} // namespace

ThumbKeepDecision decide_thumbnail_keep(const ThumbKeepInput& in)
{
    // Looked up sorted: a project of a thousand slides pins thousands of
    // pages, and this runs for every picture that comes in.
    std::vector<std::uint32_t> pinned_sorted(in.pinned.begin(), in.pinned.end());
    std::sort(pinned_sorted.begin(), pinned_sorted.end());
    pinned_sorted.erase(std::unique(pinned_sorted.begin(), pinned_sorted.end()), pinned_sorted.end());
    const auto is_pinned = [&](std::uint32_t page) {
        return std::binary_search(pinned_sorted.begin(), pinned_sorted.end(), page);
    };
    const auto is_near = [&](std::uint32_t page, std::uint64_t distance) {
        return (distance != far_away && distance <= in.lookahead) || is_pinned(page);
    };

    ThumbKeepDecision out;
    // Near pages, nearest first.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> near;
    for (const PageRun& v : in.views) {
        const std::uint32_t end = std::min(v.end, in.page_count);
        if (end <= v.first)
            continue;
        const std::uint32_t from = v.first - std::min(v.first, in.lookahead);
        const std::uint64_t to = std::min<std::uint64_t>(in.page_count, std::uint64_t{end} + in.lookahead);
        for (std::uint64_t p = from; p < to; ++p)
            near.emplace_back(distance_to_views(static_cast<std::uint32_t>(p), in.views), static_cast<std::uint32_t>(p));
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (const auto& [distance, page] : near)
        out.wanted.push_back(page);
    // Then the pinned ones not already wanted, in their order, each once.
    std::vector<std::uint32_t> near_sorted(out.wanted);
    std::sort(near_sorted.begin(), near_sorted.end());
    std::vector<bool> pinned_added(pinned_sorted.size(), false);
    for (const std::uint32_t page : in.pinned) {
        if (page >= in.page_count || std::binary_search(near_sorted.begin(), near_sorted.end(), page))
            continue;
        const auto at = static_cast<std::size_t>(
            std::lower_bound(pinned_sorted.begin(), pinned_sorted.end(), page) - pinned_sorted.begin());
        if (pinned_added[at])
            continue;
        pinned_added[at] = true;
        out.wanted.push_back(page);
    }

    // Held pictures: near ones count against the budget but always stay.
    std::uint64_t total = 0;
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint64_t>> others;  // distance, page, bytes
    for (const HeldPicture& h : in.held) {
        const std::uint64_t distance = distance_to_views(h.page, in.views);
        if (h.page < in.page_count && is_near(h.page, distance))
            total += h.bytes;
        else if (h.page >= in.page_count)
            out.drop.push_back(h.page);  // no such page any more
        else
            others.emplace_back(distance, h.page, h.bytes);
    }
    std::sort(others.begin(), others.end());
    // Nearest first; from the first that does not fit on, every farther one goes.
    bool full = false;
    for (const auto& [distance, page, bytes] : others) {
        full = full || total + bytes > in.budget_bytes;
        if (full)
            out.drop.push_back(page);
        else
            total += bytes;
    }
    std::sort(out.drop.begin(), out.drop.end());
    return out;
}

PageRun strip_run(std::int64_t first, std::int64_t count, std::uint32_t page_count)
{
    const std::int64_t from = std::clamp<std::int64_t>(first, 0, page_count);
    const std::int64_t end = std::clamp<std::int64_t>(from + std::max<std::int64_t>(count, 0), from, page_count);
    return {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(end)};
}

} // namespace qm::results
