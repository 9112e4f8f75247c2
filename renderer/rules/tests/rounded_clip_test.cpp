/*
 * Checks how a box clipped by a rounded rectangle is cut into plain rectangles, and how such a
 * part maps back to its piece of the source. Boxes clear of the corners are compared exactly. Over
 * a corner, the result is judged by sample points, total area and the order of the rows.
 */
#include "qm/renderer/rounded_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>

using qm::renderer::ClipBox;
using qm::renderer::rounded_clip_parts;
using qm::renderer::source_of_part;

namespace {

// Left and top edges belong to a part, right and bottom do not, so a point on an edge shared by
// two parts counts for one of them.
bool covered(const std::vector<ClipBox>& parts, double x, double y)
{
    for (const auto& p : parts)
        if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height)
            return true;
    return false;
}

// A plain sum: overlapping parts would be counted twice, so the area is right only if the parts do
// not overlap.
double area(const std::vector<ClipBox>& parts)
{
    double a = 0;
    for (const auto& p : parts)
        a += p.width * p.height;
    return a;
}

} // namespace

TEST(RoundedClip, ABoxAwayFromTheCornersIsOnePartAndOneOutsideIsNone)
{
    const ClipBox clip{0, 0, 400, 300};
    struct Row {
        const char* name;
        ClipBox box;
        double radius;
        std::vector<ClipBox> parts;
    };
    // With radius 20 the corner bands are y 0 to 20 and 280 to 300. The first box spans y 40 to
    // 240, between them, and so comes back whole as one part.
    const std::vector<Row> rows = {
        {"inside the middle band", {50, 40, 100, 200}, 20, {{50, 40, 100, 200}}},
        {"beyond the bottom", {50, 320, 100, 20}, 20, {}},
        {"cut by the sides", {-50, 100, 500, 50}, 20, {{0, 100, 400, 50}}},
        {"no radius: the rectangle", {-10, -10, 500, 400}, 0, {{0, 0, 400, 300}}},
        {"no clip: the box", {-10, -10, 5, 5}, 20, {{-10, -10, 5, 5}}},
        {"empty box", {10, 10, 0, 5}, 20, {}},
    };
    for (const auto& r : rows) {
        // A default ClipBox means no clipping, so that row expects its box back unchanged,
        // negative origin included.
        const ClipBox c = std::string_view(r.name) == "no clip: the box" ? ClipBox{} : clip;
        EXPECT_EQ(rounded_clip_parts(r.box, c, r.radius), r.parts) << r.name;
    }
}

TEST(RoundedClip, ABoxOverACornerEndsAtTheArc)
{
    // The preview's case: a page far larger than the viewport, whose bottom
    // corners are rounded by 19.
    const ClipBox clip{0, -19, 600, 419};
    const double r = 19;
    for (const double row : {1.0, 0.5}) {
        const auto parts = rounded_clip_parts({-1000, -1000, 3000, 3000}, clip, r, row);
        struct Point {
            double x, y;
            bool in;
        };
        // The clip ends at y 400, so the bottom left arc is centred on (19, 381). Point (3, 397)
        // is 16 off on both axes, about 22.6 away and outside the radius of 19; (6, 394) is 13
        // off, about 18.4 away and inside.
        for (const Point& p : {Point{0.5, 399.5, false}, Point{3, 397, false}, Point{599.5, 399.5, false},
                               Point{19, 399.5, true}, Point{581, 399.5, true}, Point{6, 394, true},
                               Point{0.5, 380.5, true}, Point{300, 399.5, true}, Point{-0.5, 200, false},
                               Point{300, 400.5, false}})
            EXPECT_EQ(covered(parts, p.x, p.y), p.in) << p.x << "," << p.y << " rows of " << row;
        // All of the rounded shape, give or take the rows' steps along the arcs.
        const double shape = 600.0 * 419 - 4 * (r * r - M_PI * r * r / 4);
        // Each of the four arcs is 19 wide, so the steps may add up to 76 for rows of 1 and 38 for
        // rows of 0.5.
        EXPECT_NEAR(area(parts), shape, 4 * r * row) << row;
        // No part overlaps another: the rows tile the shape.
        for (std::size_t i = 1; i < parts.size(); ++i)
            EXPECT_GE(parts[i].y, parts[i - 1].y + parts[i - 1].height - 1e-9) << i;
    }
}

TEST(RoundedClip, ThePartsOfABoxCrossingACornerBandStayInsideTheBox)
{
    const ClipBox box{2, 385, 50, 10};
    const auto parts = rounded_clip_parts(box, {0, 0, 400, 400}, 20);
    // The box spans y 385 to 395, all within the bottom band of 380 to 400, and the default row
    // height cuts it into one part per unit.
    ASSERT_EQ(parts.size(), 10u);
    for (const auto& p : parts) {
        EXPECT_GE(p.x, 2);
        EXPECT_LE(p.x + p.width, 52);
        EXPECT_GE(p.y, 385);
        EXPECT_LE(p.y + p.height, 395);
    }
    // The rows shrink from the left as they near the bottom edge.
    EXPECT_EQ(parts.front().x, 2);
    EXPECT_GT(parts.back().x, parts.front().x);
}

TEST(RoundedClip, APartTakesItsShareOfTheSource)
{
    struct Row {
        ClipBox box, source, part, expected;
    };
    // The source rectangle is scaled per axis. In the first row the scale is 2: the part starts
    // (10, 20) into the box, giving (20, 40), and its 10 by 5 becomes 20 by 10.
    for (const auto& r : {Row{{10, 10, 100, 50}, {0, 0, 200, 100}, {20, 30, 10, 5}, {20, 40, 20, 10}},
                          Row{{0, 0, 100, 100}, {50, 50, 10, 10}, {0, 0, 100, 100}, {50, 50, 10, 10}},
                          Row{{0, 0, 100, 100}, {0, 0, 10, 10}, {50, 90, 50, 10}, {5, 9, 5, 1}}})
        EXPECT_EQ(source_of_part(r.box, r.source, r.part), r.expected);
}
