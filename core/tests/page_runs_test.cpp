/*
 * Checks what happens to placed pages when a run of source pages is dropped: pages in the run go,
 * later ones move down by its length, and marks stay. slides_of() builds slides from plain page
 * numbers and pages_of() turns the result back, so a case reads as numbers before and after. The
 * run is given as a first page and a count, and its end is not part of it.
 */
#include "qm/core/page_runs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qm::core;

namespace {

// Slides given as the page of each placed page, in order; one mark per slide.
std::vector<Slide> slides_of(const std::vector<std::vector<std::uint32_t>>& pages)
{
    std::vector<Slide> out;
    // Pages and marks draw on one counter in order, so the pages of {9, 5, 1, 8} get ids 1 to 4
    // and their mark gets 5.
    std::uint64_t id = 1;
    for (const auto& list : pages) {
        Slide s;
        for (auto page : list) {
            PlacedPage p;
            p.id = id++;
            p.page = page;
            s.items.push_back(p);
        }
        Mark m;
        m.id = id++;
        s.marks.push_back(m);
        out.push_back(s);
    }
    return out;
}

std::vector<std::vector<std::uint32_t>> pages_of(const std::vector<Slide>& slides)
{
    std::vector<std::vector<std::uint32_t>> out;
    for (const auto& s : slides) {
        out.emplace_back();
        for (const auto& p : s.items)
            out.back().push_back(p.page);
    }
    return out;
}

} // namespace

TEST(PageRuns, DroppingARunRemovesItsPagesAndShiftsTheLaterOnes)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> before;
        std::uint32_t first, count;
        std::vector<std::vector<std::uint32_t>> after;
    };
    const Case cases[] = {
        // Sources A (4), B (3), C (2): B covers pages 4..6.
        {"middle source", {{0, 4, 7}, {5, 8, 3}, {6}}, 4, 3, {{0, 4}, {5, 3}, {}}},
        {"first source", {{0, 3, 4}, {8}}, 0, 4, {{0}, {4}}},
        {"last source", {{6, 7, 8}, {1}}, 7, 2, {{6}, {1}}},
        {"nothing placed in the run", {{0, 9}}, 4, 3, {{0, 6}}},
        {"empty run", {{3, 4}}, 4, 0, {{3, 4}}},
        {"run reaching past 2^32", {{0, 4294967295u}}, 4294967290u, 100, {{0}}},
        {"no slides", {}, 0, 5, {}},
    };
    // In the middle-source case pages 4 to 6 go, 7 becomes 4 and 8 becomes 5; the slide left
    // without pages is kept. In the run past 2^32, a 32-bit end would wrap to 94 and miss page
    // 4294967295.
    for (const auto& c : cases) {
        auto slides = slides_of(c.before);
        drop_page_run(slides, c.first, c.count);
        EXPECT_EQ(pages_of(slides), c.after) << c.what;
        for (const auto& s : slides)
            EXPECT_EQ(s.marks.size(), 1u) << c.what;
    }
}

TEST(PageRuns, DroppingKeepsTheOrderAndIdsOfTheRest)
{
    auto slides = slides_of({{9, 5, 1, 8}});
    // Page 5, with id 2, lies in the run 4 to 6 and goes; 9 becomes 6 and 8 becomes 5.
    drop_page_run(slides, 4, 3);
    ASSERT_EQ(slides[0].items.size(), 3u);
    EXPECT_EQ(slides[0].items[0].id, 1u);
    EXPECT_EQ(slides[0].items[1].id, 3u);
    EXPECT_EQ(slides[0].items[2].id, 4u);
    EXPECT_EQ(pages_of(slides), (std::vector<std::vector<std::uint32_t>>{{6, 1, 5}}));
}

TEST(PageRuns, WhetherARunIsShown)
{
    struct Case {
        std::vector<std::vector<std::uint32_t>> pages;
        std::uint32_t first, count;
        bool shown;
    };
    // Page 6 is inside 4+3 and page 7 is not; the last case has an end of exactly 2^32.
    const Case cases[] = {
        {{{0}, {4}}, 4, 3, true},     {{{0}, {6}}, 4, 3, true},   {{{3, 7}}, 4, 3, false},
        {{{4}}, 4, 0, false},         {{}, 0, 10, false},         {{{4294967295u}}, 4294967295u, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shows_page_in_run(slides_of(c.pages), c.first, c.count), c.shown)
            << c.first << "+" << c.count;
}

TEST(PageRuns, DroppingEveryPlacedPageKeepsTheMarks)
{
    auto slides = slides_of({{1, 2}, {}, {3}});
    drop_all_placed_pages(slides);
    EXPECT_EQ(pages_of(slides), (std::vector<std::vector<std::uint32_t>>{{}, {}, {}}));
    for (const auto& s : slides)
        EXPECT_EQ(s.marks.size(), 1u);
}
