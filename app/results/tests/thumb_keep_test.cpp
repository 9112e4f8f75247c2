// The rule of which thumbnails stay decoded in memory.
#include "qm/results/thumb_keep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm::results;
using Pages = std::vector<std::uint32_t>;

// Pictures of `pages`, `bytes` each.
std::vector<HeldPicture> held_of(const Pages& pages, std::uint64_t bytes = 100)
{
    std::vector<HeldPicture> out;
    for (const auto p : pages)
        out.push_back({p, bytes});
    return out;
}

// With `from` at or past `to` the list is empty; range(8, 17) gives pages 8 to 16.
Pages range(std::uint32_t from, std::uint32_t to)  // [from, to)
{
    Pages out;
    for (auto p = from; p < to; ++p)
        out.push_back(p);
    return out;
}

// `budget` is in bytes, and held_of gives each picture 100 unless told otherwise, so a budget of
// 300 has room for three of them.
struct Case {
    std::string name;
    std::uint32_t page_count;
    std::vector<PageRun> views;
    std::uint32_t lookahead;
    Pages pinned;
    std::vector<HeldPicture> held;
    std::uint64_t budget;
    Pages drop;
};

TEST(ThumbKeep, NearPicturesStayAndTheFarthestGoFirstPastTheBudget)
{
    // A run's end is exclusive: {10, 15} shows pages 10 to 14, and a lookahead of 2 widens that to
    // 8 to 16. In the second case a budget of 300 keeps 12, then 1 (9 pages away) and 0 (10 away),
    // leaving 50 and 99 to go. In the tie, 5 and 15 both lie five pages from 10, and the one place
    // left goes to 5. In the case of unequal sizes, page 0 leaves 40 bytes; page 5 needs 100, and
    // page 9 goes with it although its 10 bytes would fit.
    const std::vector<Case> cases = {
        {"within the budget nothing goes", 100, {{10, 15}}, 2, {}, held_of({0, 1, 12, 50, 99}), 500, {}},
        {"past it the farthest from the view go", 100, {{10, 15}}, 2, {}, held_of({0, 1, 12, 50, 99}), 300,
         {50, 99}},
        {"the view and its lookahead stay whatever the budget", 100, {{10, 15}}, 2, {}, held_of(range(8, 17)), 0,
         {}},
        {"just past the lookahead goes", 100, {{10, 15}}, 2, {}, held_of({7, 8, 16, 17}), 0, {7, 17}},
        {"the near pictures use the budget up first", 100, {{10, 15}}, 0, {}, held_of({10, 11, 30}), 200, {30}},
        {"a tie goes to the lower page", 100, {{10, 11}}, 0, {}, held_of({10, 5, 15}), 200, {15}},
        {"pinned pages stay far from the view", 100, {{10, 15}}, 0, {70, 3}, held_of({3, 40, 70}), 0, {40}},
        {"two views: where the strip was and where it heads", 1000, {{500, 510}, {10, 20}}, 0, {},
         held_of({15, 505, 300, 700}), 200, {300, 700}},
        {"a nearer one that does not fit sends every farther one", 100, {{0, 1}}, 0, {},
         {{0, 10}, {5, 100}, {9, 10}}, 50, {5, 9}},
        {"no view yet: the first pages stay", 100, {}, 5, {}, held_of({40, 2, 90}), 200, {90}},
        {"pages past the document go", 10, {{0, 5}}, 5, {}, held_of({4, 12}), 1000, {12}},
        {"an empty view counts as none", 100, {{30, 30}}, 3, {}, held_of({29, 60}), 100, {60}},
    };
    for (const auto& c : cases) {
        ThumbKeepInput in;
        in.page_count = c.page_count;
        in.views = c.views;
        in.lookahead = c.lookahead;
        in.pinned = c.pinned;
        in.held = c.held;
        in.budget_bytes = c.budget;
        // Vectors compare element by element, so the order of `drop` counts too. It is not by
        // distance: with two views, 700 is 191 pages from the nearer one and 300 is 200, yet 300
        // is expected first.
        EXPECT_EQ(decide_thumbnail_keep(in).drop, c.drop) << c.name;
    }
}

TEST(ThumbKeep, WantedPagesAreTheViewsOutwardThenThePinnedOnes)
{
    // Wanted pages are ordered by distance from the nearest view, and at equal distance by page
    // number, so {10, 13} goes on with 9, 13, then 8, 14. On the five-page document {3, 9} is cut
    // to pages 3 and 4, and the steps go on downward alone.
    const std::vector<std::tuple<std::string, std::uint32_t, std::vector<PageRun>, std::uint32_t, Pages, Pages>>
        cases = {
            {"the view, then one step out on each side", 100, {{10, 13}}, 2, {}, {10, 11, 12, 9, 13, 8, 14}},
            {"clamped at the first page", 100, {{0, 2}}, 2, {}, {0, 1, 2, 3}},
            {"clamped at the last page", 5, {{3, 9}}, 3, {}, {3, 4, 2, 1, 0}},
            {"pinned after the near ones, in their order, each once", 100, {{10, 12}}, 0, {11, 60, 2}, {10, 11, 60, 2}},
            {"a page pinned twice is wanted once, where it first comes", 100, {{10, 12}}, 0, {60, 11, 2, 60, 2, 11},
             {10, 11, 60, 2}},
            {"pinned pages past the document are not wanted", 20, {}, 0, {5, 25}, {5}},
            {"two views interleave by distance", 100, {{10, 11}, {50, 51}}, 1, {}, {10, 50, 9, 11, 49, 51}},
        };
    for (const auto& [name, count, views, lookahead, pinned, wanted] : cases) {
        // The held pictures and the budget stay at their defaults: the wanted list is checked
        // apart from what is already decoded.
        ThumbKeepInput in;
        in.page_count = count;
        in.views = views;
        in.lookahead = lookahead;
        in.pinned = pinned;
        EXPECT_EQ(decide_thumbnail_keep(in).wanted, wanted) << name;
    }
}

TEST(ThumbKeep, TheStripsRunIsClampedToThePages)
{
    // Each row is first, count, page count, then the expected run. A negative first moves to 0
    // without shortening the count: -4 with 10 gives 0 to 10, not 0 to 6. A negative count, or a
    // first past the last page, gives an empty run whose two ends are equal.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::uint32_t, std::uint32_t, std::uint32_t>> cases = {
        {0, 17, 100, 0, 17}, {90, 17, 100, 90, 100}, {-4, 10, 100, 0, 10},
        {5, -3, 100, 5, 5},  {200, 17, 100, 100, 100}, {0, 17, 0, 0, 0},
    };
    for (const auto& [first, count, pages, from, end] : cases) {
        const PageRun run = strip_run(first, count, pages);
        EXPECT_EQ(run.first, from) << first << " " << count << " " << pages;
        EXPECT_EQ(run.end, end) << first << " " << count << " " << pages;
    }
}

} // namespace
