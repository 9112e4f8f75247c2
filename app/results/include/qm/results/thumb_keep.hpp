#pragma once
// Which page thumbnails stay decoded in memory. A document of thousands of
// pages would hold every picture it ever showed; only the pages near what the
// window shows are kept, plus as many others as a byte budget allows, nearest
// the strip's view first. A dropped picture comes back from the thumbnail disk
// cache when its page comes near again. Qt-free.
#include <cstdint>
#include <span>
#include <vector>

namespace qm::results {

// Pages [first, end).
struct PageRun {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

struct HeldPicture {
    std::uint32_t page = 0;
    std::uint64_t bytes = 0;
};

struct ThumbKeepInput {
    std::uint32_t page_count = 0;
    // The runs of pages the page strip has cards for (where it is and where it heads).
    std::span<const PageRun> views;
    // Pages on each side of every view that the strip may scroll over soon.
    std::uint32_t lookahead = 0;
    // Pages shown elsewhere: placed on a slide, in the preview or the hover card.
    std::span<const std::uint32_t> pinned;
    // The pictures in memory now, each page once.
    std::span<const HeldPicture> held;
    // Bytes of pictures kept beyond the near ones.
    std::uint64_t budget_bytes = 0;
};

struct ThumbKeepDecision {
    // Held pictures to let go, in page order.
    std::vector<std::uint32_t> drop;
    // The near pages (views with their lookahead, then pinned ones) that should
    // have a picture: those in view first, then outward; each page once.
    std::vector<std::uint32_t> wanted;
};

// Near pictures always stay. The others stay while the held pictures add up to
// at most the budget, the one nearest a view first (the lower page on a tie);
// far ones go first.
ThumbKeepDecision decide_thumbnail_keep(const ThumbKeepInput& in);

// The strip's cards from its first card and their number, clamped to the pages.
PageRun strip_run(std::int64_t first, std::int64_t count, std::uint32_t page_count);

} // namespace qm::results
