/*
 * Checks the window placement arithmetic with plain numbers, without opening a window: a size
 * estimated from the DPI, that size centred in the work area, and a correction from the real size
 * and position. The correction is a new centred position, or nothing when the window already fits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <climits>

#include "qm/shell/placement.hpp"

using namespace qm::shell;

TEST(Placement, ScaleAndEstimate)
{
    struct Case { double dpi; Size size; };
    // The DPI loses its fraction first and counts as at least 96: 96.9 gives the size for 96,
    // while 97 gives 859 * 97 / 96 = 867.9, cut to 867.
    const Case cases[] = {
        {96, {1456, 859}}, {72, {1456, 859}}, {96.9, {1456, 859}}, {97, {1471, 867}},
        {144, {2184, 1288}}, {192, {2912, 1718}}, {NAN, {1456, 859}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimated_size(c.dpi), c.size) << c.dpi;
    EXPECT_EQ(saturating_int(1e20), INT_MAX);
    EXPECT_EQ(saturating_int(-1e20), INT_MIN);
    EXPECT_EQ(saturating_int(NAN), 0);
    EXPECT_EQ(saturating_int(2.9), 2);
}

TEST(Placement, Centring)
{
    struct Case { Rect work; int w, h; Point pos; };
    // A Rect holds left, top, right and bottom. In the third row x is -1920 + (1920 - 1456) / 2 =
    // -1688; a window larger than the area starts at its top left corner.
    const Case cases[] = {
        {{0, 0, 1920, 1040}, 1456, 859, {232, 90}},
        {{0, 0, 1920, 1040}, 2184, 1288, {0, 0}},
        {{-1920, 0, 0, 1080}, 1456, 859, {-1688, 110}},
        {{0, 40, 1920, 1080}, 1457, 860, {231, 130}},
        {{100, 100, 200, 200}, 101, 99, {100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centred_position(c.work, c.w, c.h), c.pos);
}

TEST(Placement, CorrectionAfterShow)
{
    const Rect work{0, 0, 1920, 1040};
    EXPECT_EQ(corrected_position(work, {232, 90}, {1456, 859}), std::nullopt);
    EXPECT_EQ(corrected_position(work, {0, 0}, {1920, 1040}), std::nullopt);
    EXPECT_EQ(corrected_position(work, {0, 0}, {2184, 1288}), (Point{0, 0}));
    // The right edge would be 900 + 1456 = 2356, past 1920, so the window is centred afresh
    // instead of being pushed back just far enough.
    EXPECT_EQ(corrected_position(work, {900, 500}, {1456, 859}), (Point{232, 90}));
    EXPECT_EQ(corrected_position(work, {-1, 90}, {1456, 859}), (Point{232, 90}));
}

TEST(Placement, Lines)
{
    EXPECT_EQ(placement_line({1456, 859}, {232, 90}), "[win] đặt giữa vùng làm việc (ước 1456x859) → 232,90");
    EXPECT_EQ(correction_line({2184, 1288}, {0, 0}, {0, 0}), "[win] chỉnh vị trí sau khi hiện 2184x1288: 0,0 → 0,0");
}
