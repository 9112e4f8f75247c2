/*
 * Checks how a setting's text maps to a debug mode, what share of pixels counts as repainted
 * between two frames, and how that share is printed. The first two are tables that run each row
 * under a SCOPED_TRACE, so a failure names its row.
 */
#include "qm/renderer/repaint_log.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qm::renderer;

TEST(DirtyRegionDebugMode, OnlyTheWholeWordsCount)
{
    struct Row {
        std::optional<std::string> value;
        DirtyRegionDebugMode mode;
    };
    // The match is exact and case-sensitive: a space on either side or one extra byte turns a
    // known word into none.
    const Row rows[] = {
        {std::nullopt, DirtyRegionDebugMode::none},
        {"", DirtyRegionDebugMode::none},
        {"1", DirtyRegionDebugMode::none},
        {"log", DirtyRegionDebugMode::log},
        {"visualize", DirtyRegionDebugMode::visualize},
        {"LOG", DirtyRegionDebugMode::none},
        {"Log", DirtyRegionDebugMode::none},
        {"visualize ", DirtyRegionDebugMode::none},
        {" log", DirtyRegionDebugMode::none},
        {"log\xff", DirtyRegionDebugMode::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.value_or("(unset)"));
        EXPECT_EQ(read_dirty_region_debug_mode(row.value), row.mode);
    }
}

TEST(RepaintedPercent, TheShareOfPixelsThatDiffer)
{
    const std::vector<uint32_t> a(100, 0xff112233u);
    std::vector<uint32_t> b = a;
    // Changes pixels 0, 4, up to 96: 25 of the 100.
    for (int i = 0; i < 25; ++i)
        b[i * 4] = 0xff000000u;
    std::vector<uint32_t> one_alpha = a;
    one_alpha[7] = 0xfe112233u;  // only the alpha differs: a changed pixel all the same
    struct Row {
        const char* name;
        std::span<const uint32_t> previous, current;
        double percent;
    };
    // A previous frame of another size, here none or 50 pixels against 100, counts as fully
    // repainted. An empty current frame gives 0, not a division by zero.
    const Row rows[] = {
        {"same frame", a, a, 0.0},
        {"a quarter", a, b, 25.0},
        {"one pixel", a, one_alpha, 1.0},
        {"first frame", {}, a, 100.0},
        {"new size", std::span<const uint32_t>(a).first(50), a, 100.0},
        {"empty frame", a, {}, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(repainted_percent(row.previous, row.current), row.percent);
    }
}

TEST(RepaintedPercent, TheLineHasTwoDecimals)
{
    EXPECT_EQ(repainting_line(0.0), "repainting 0.00%");
    EXPECT_EQ(repainting_line(100.0), "repainting 100.00%");
    EXPECT_EQ(repainting_line(100.0 / 3.0), "repainting 33.33%");
    // The second decimal is rounded, not cut off, which would give 12.34.
    EXPECT_EQ(repainting_line(12.345), "repainting 12.35%");
}

} // namespace
