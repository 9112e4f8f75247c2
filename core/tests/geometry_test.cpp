/*
 * Checks which marks a point hits, the curves that outline a cloud, and the box and arrow head
 * computed for a mark. Hit tests work in slide units, but stroke tolerance is measured in
 * reference pixels, at 8.74 pixels per unit across and 4.88 down, so the same distance differs by
 * axis. Many probes sit just inside and just outside a limit to fix its exact place. The golden
 * outlines compare floats exactly, so even reordered arithmetic in the outline code can fail them.
 */
#include "qm/core/geometry.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace qm::core;

namespace {

Mark mark(ToolKind kind, std::vector<Point> pts, float width = 4, float font_size = 24) {
    Mark m;
    m.kind = kind;
    m.pts = std::move(pts);
    m.width = width;
    m.font_size = font_size;
    return m;
}

// Marks go through add_mark so that they get ids; the hit test answers with an id, not an index.
Project with_marks(std::vector<Mark> marks) {
    Project p = new_project();
    for (auto& m : marks) add_mark(p, 0, std::move(m));
    return p;
}

} // namespace

// Both marks cover the same line, so the answer shows that the search favours the one added last,
// which is the one at index 1.
TEST(HitTest, LaterMarkWinsAndMissingSlideGivesNone) {
    Project p = with_marks({mark(ToolKind::Pen, {{10, 10}, {40, 10}}), mark(ToolKind::Line, {{10, 10}, {40, 10}})});
    auto hit = hit_test_mark(p, 0, 20, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, p.slides[0].marks[1].id);
    EXPECT_FALSE(hit_test_mark(p, 1, 20, 10));
    EXPECT_FALSE(hit_test_mark(p, 0, 20, 60));
}

// The points span 2 by 1 units, yet the box is hit from x 29 to 39: a minimum width of 8 plus a
// margin of 1 on both sides. Downward, one font size is 24 / 4.88, about 4.92 units, which with
// the margin puts the limit near 45.92, between the probes 45.9 and 46.0.
TEST(HitTest, TextBoxHasMinimumSizeAndMargin) {
    Mark t = mark(ToolKind::Text, {{30, 40}, {32, 41}}, 4, 24);
    struct Case {
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {39.0f, 40.5f, true},  {39.1f, 40.5f, false}, {29.0f, 40.5f, true},  {28.9f, 40.5f, false},
        {31.0f, 45.9f, true},  {31.0f, 46.0f, false}, {31.0f, 39.0f, true},  {31.0f, 38.9f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(mark_is_hit(t, c.x, c.y), c.hit) << c.x << "," << c.y;
    // Without points the box starts at the origin and still has its minimum size, so (8.5, 5.5)
    // lies inside.
    Mark empty_note = mark(ToolKind::Note, {}, 4, 24);
    EXPECT_TRUE(mark_is_hit(empty_note, 8.5f, 5.5f));
}

// The inside of a rectangle or cloud is no hit, so marks under it stay reachable. At x 60.9 the
// probe is 0.9 × 8.74, about 7.9 pixels, off the right edge, within half the stroke of 4 plus 6.
TEST(HitTest, RectangleBorderOnly) {
    for (ToolKind k : {ToolKind::Rect, ToolKind::Cloud}) {
        Mark r = mark(k, {{10, 10}, {60, 70}});
        EXPECT_FALSE(mark_is_hit(r, 35, 40));
        EXPECT_TRUE(mark_is_hit(r, 35, 10.5f));
        EXPECT_TRUE(mark_is_hit(r, 60.9f, 40));
        EXPECT_FALSE(mark_is_hit(r, 62, 40));
    }
}

// The ellipse has its centre at (30, 30) and radius 20: points on or near the outline hit, while
// the centre and a point 5 units above the top do not.
TEST(HitTest, EllipseOutline) {
    Mark e = mark(ToolKind::Ellipse, {{10, 10}, {50, 50}});
    EXPECT_TRUE(mark_is_hit(e, 30, 10.2f));
    EXPECT_TRUE(mark_is_hit(e, 50, 30));
    EXPECT_FALSE(mark_is_hit(e, 30, 30));
    EXPECT_FALSE(mark_is_hit(e, 30, 5));
}

TEST(HitTest, StrokeTolerance) {
    // A stroke needs two points to be hit; a single one misses even at its own position.
    EXPECT_FALSE(mark_is_hit(mark(ToolKind::Pen, {{10, 10}}, 20), 10, 10));
    Mark wide = mark(ToolKind::Pen, {{10, 50}, {50, 50}}, 20);
    // Half the stroke plus 6 pixels: 16 reference pixels, 16 / 4.88 units vertically.
    EXPECT_TRUE(mark_is_hit(wide, 30, 50 + 15.9f / 4.88f));
    EXPECT_FALSE(mark_is_hit(wide, 30, 50 + 16.1f / 4.88f));
    // Past the end of the stroke the same 16 pixels apply, now divided by 8.74 because the
    // distance runs sideways.
    EXPECT_TRUE(mark_is_hit(wide, 50 + 15.9f / 8.74f, 50));
    EXPECT_FALSE(mark_is_hit(wide, 50 + 16.1f / 8.74f, 50));
}

// Under one unit on either side there is no outline at all. At exactly 1 by 1 a single segment
// collapsed onto the origin remains, so callers must cope with both.
TEST(CloudOutline, DegenerateSizes) {
    EXPECT_TRUE(cloud_outline(0.5f, 100, 0.2f, 2).empty());
    EXPECT_TRUE(cloud_outline(100, 0.4f, 0.2f, 2).empty());
    auto one = cloud_outline(1, 1, 0.12f, 1);
    ASSERT_EQ(one.size(), 1u);
    for (const Point& p : {one[0].start, one[0].control1, one[0].control2, one[0].end}) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
}

TEST(CloudOutline, ClosedChainOfOutwardBumps) {
    struct Case {
        float w, h, factor, sw;
    };
    const Case cases[] = {{200, 120, 0.2f, 2}, {50, 300, 0.05f, 1}, {400, 400, 0.5f, 3}, {10, 7, 0.9f, 0.5f}};
    for (const auto& c : cases) {
        auto segs = cloud_outline(c.w, c.h, c.factor, c.sw);
        ASSERT_FALSE(segs.empty());
        EXPECT_EQ(segs.front().start.x, 0.0f);
        EXPECT_EQ(segs.front().start.y, 0.0f);
        for (size_t i = 1; i < segs.size(); ++i) {
            // Exact equality is meant: a segment has to start with the very value its predecessor
            // ended on, and the last must return to exactly zero, or the path would not close.
            EXPECT_EQ(segs[i].start.x, segs[i - 1].end.x);
            EXPECT_EQ(segs[i].start.y, segs[i - 1].end.y);
        }
        EXPECT_EQ(segs.back().end.x, segs.front().start.x);
        EXPECT_EQ(segs.back().end.y, segs.front().start.y);
        // Control points of the first (top edge) bump bulge upward, away from the box.
        EXPECT_LT(segs.front().control1.y, 0.0f);
    }
}

TEST(CloudOutline, BumpSpacingWorkedCase) {
    // 200 × 120, factor 0.2, stroke 2: a = 12, b = 12, d = 42, sampling step 5.25.
    auto segs = cloud_outline(200, 120, 0.2f, 2);
    ASSERT_GE(segs.size(), 2u);
    const auto& s = segs[0];
    float dx = s.end.x - s.start.x;
    // The spacing d is a lower limit, since bumps are stretched to fit. The chord here is about
    // 46.15, which puts the control points at x 4.62 and 41.54, 23.08 above the edge.
    EXPECT_GE(dx, 42.0f);
    EXPECT_EQ(s.end.y, 0.0f);
    // Bump height is half the chord, control points 10 % in from the ends.
    EXPECT_FLOAT_EQ(s.control1.x, s.start.x + 0.1f * dx);
    EXPECT_FLOAT_EQ(s.control1.y, -dx / 2);
    EXPECT_FLOAT_EQ(s.control2.x, s.end.x - 0.1f * dx);
}

// A tiny bump on a huge edge would need a vast number of segments. The count is capped near one
// million, and the outline must still not come back empty.
TEST(CloudOutline, HugeThinRectangleStaysBounded) {
    auto segs = cloud_outline(1e9f, 1, 0.2f, 0.01f);
    EXPECT_LE(segs.size(), 1000010u);
    EXPECT_FALSE(segs.empty());
}

namespace {

// Four points as x, y pairs in drawing order: start, control1, control2, end.
struct SegmentRow {
    float v[8];
};

void expect_segment(const CloudSegment& s, const SegmentRow& r) {
    const float got[8] = {s.start.x, s.start.y, s.control1.x, s.control1.y,
                          s.control2.x, s.control2.y, s.end.x, s.end.y};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], r.v[i]) << "value " << i;
}

} // namespace

// Goldens from an independent single-precision evaluation of the outline steps.
TEST(CloudOutline, GoldenOutlines) {
    auto small = cloud_outline(30, 20, 0.3f, 1.5f);
    // The second bump spans the corner from (22.5, 0) to (30, 20). Its chord is (7.5, 20), so
    // control1 is the start plus a tenth of the chord, (0.75, 2), plus half the chord turned
    // outward, (10, -3.75): (33.25, -1.75).
    const SegmentRow small_rows[] = {
        {{0, 0, 2.25f, -11.25f, 20.25f, -11.25f, 22.5f, 0}},
        {{22.5f, 0, 33.25f, -1.75f, 39.25f, 14.25f, 30, 20}},
        {{30, 20, 27.75f, 31.25f, 9.75f, 31.25f, 7.5f, 20}},
        {{7.5f, 20, -3.25f, 21.75f, -9.25f, 5.75f, 0, 0}},
    };
    ASSERT_EQ(small.size(), std::size(small_rows));
    for (size_t i = 0; i < small.size(); ++i) expect_segment(small[i], small_rows[i]);

    auto mid = cloud_outline(200, 120, 0.2f, 2);
    ASSERT_EQ(mid.size(), 13u);
    expect_segment(mid[0], {{0, 0, 4.61538458f, -23.0769234f, 41.5384636f, -23.0769234f, 46.1538467f, 0}});
    expect_segment(mid[1], {{46.1538467f, 0, 50.7692299f, -23.0769234f, 87.6923065f, -23.0769234f, 92.3076935f, 0}});
    expect_segment(mid[12], {{0, 41.7391281f, -20.8695641f, 37.5652161f, -20.8695641f, 4.173913f, 0, 0}});

    auto odd = cloud_outline(57.3f, 13.1f, 0.07f, 0.9f);
    ASSERT_EQ(odd.size(), 10u);
    expect_segment(odd[0], {{0, 0, 1.39378393f, -6.96891928f, 12.544055f, -6.96891928f, 13.9378386f, 0}});
    // The height of 13.1 is less than one bump's chord, so the last bump starts on the bottom edge
    // and covers the whole left side.
    expect_segment(odd[9], {{1.54864502f, 13.1000004f, -5.15621948f, 12.5643225f, -6.39513588f, 2.08432245f, 0, 0}});
}

// A point with one NaN coordinate is dropped whole: the 4 of the last point would otherwise become
// the left side. With no usable point the box is zero.
TEST(MarkGeometry, MarkBoxSkipsNaNPoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto b = mark_box({{10, 20}, {nan, 5}, {30, 5}, {4, nan}});
    EXPECT_FLOAT_EQ(b.left, 10);
    EXPECT_FLOAT_EQ(b.top, 5);
    EXPECT_FLOAT_EQ(b.width, 20);
    EXPECT_FLOAT_EQ(b.height, 15);
    auto none = mark_box({{nan, nan}});
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.left, 0);
}

TEST(MarkGeometry, ArrowHeadLiesOnTheShaftAsDrawn) {
    // A 45° shaft in pixels: the base centre lies back along the same diagonal.
    auto h = arrow_head({100, 100}, {200, 200}, 10);
    EXPECT_FLOAT_EQ(h.tip.x, 200);
    const float mid_x = (h.left.x + h.right.x) / 2, mid_y = (h.left.y + h.right.y) / 2;
    EXPECT_NEAR(mid_x, 200 - 16 / std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(mid_y, mid_x, 1e-3);
    const float half = std::hypot(h.left.x - mid_x, h.left.y - mid_y);
    EXPECT_NEAR(half, 7, 1e-3);
    // Zero length: the head collapses onto the tip.
    auto z = arrow_head({5, 5}, {5, 5}, 10);
    EXPECT_FLOAT_EQ(z.left.x, 5);
    EXPECT_FLOAT_EQ(z.right.y, 5);
}
