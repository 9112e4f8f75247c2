/*
 * Draws one mark at a time onto a white bitmap and checks which pixels changed. Mark points are
 * percentages of the bitmap's sides, while stroke widths and font sizes are pixels on a 1920 px
 * wide slide, so most tests use 1920 × 1080, where those sizes apply unscaled. The expected
 * positions are worked out from the same percentages, and the cloud's from the shared outline
 * function. The last test feeds non-finite and huge numbers to check that drawing stays within the
 * bitmap.
 */
#include "qm/export/marks.hpp"

#include "export_fixtures.hpp"
#include "qm/core/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qm::exporter;
using namespace qm::exporter::testing_support;
using qm::core::Mark;
using qm::core::Point;
using qm::core::ToolKind;

namespace {

// value() throws when the bitmap cannot be made, which fails the test at once.
SlideBitmap white_bitmap(uint32_t w, uint32_t h) { return make_white_bitmap(w, h).value(); }

// Opacity, dash and arrows are set explicitly, so the tests do not depend on the defaults of Mark.
// Text is left for the caller to fill in.
Mark mark(ToolKind kind, std::vector<Point> pts, float width = 4) {
    Mark m;
    m.kind = kind;
    m.pts = std::move(pts);
    m.width = width;
    m.color = {0, 0, 0};
    m.opacity = 1;
    m.dash = 0;
    m.arrows = 0;
    return m;
}

// Any difference from white counts, even a faint antialiased edge. The coordinates must be inside
// the bitmap, since a negative one would wrap to a huge unsigned value.
bool inked(const SlideBitmap& b, int x, int y) { return pixel(b, uint32_t(x), uint32_t(y)) != white; }

} // namespace

TEST(Marks, ArrowHeadFollowsTheShaftInPixels) {
    // 45° in pixels on a 16:9 slide is not 45° in percent units.
    auto b = white_bitmap(1920, 1080);
    const float x0 = 10, y0 = 10, run = 20;  // 384 px right, 384 px down
    // The vertical run is stretched by 16/9 because one percent is 19.2 px across but 10.8 px
    // down. The shaft goes from (192, 108) to (576, 492).
    auto m = mark(ToolKind::Arrow, {{x0, y0}, {x0 + run, y0 + run * 1920.0f / 1080.0f}}, 4);
    m.arrows = 1;
    draw_mark(b, m, fonts());
    const float tx = (x0 + run) * 19.2f, ty = (y0 + run * 1920.0f / 1080.0f) * 10.8f;
    const float e = 10;  // max(4 × 2.5, 8) at 1920 px
    const float d = 1 / std::sqrt(2.0f);
    // Points on both wings, well off the 2 px shaft, are filled symmetrically.
    for (float side : {-1.0f, 1.0f}) {
        // Steps 12 px back from the tip along the shaft and 4.5 px to one side of it. For side = 1
        // that is about (570.7, 480.3), for side = -1 about (564.3, 486.7).
        const float bx = tx - d * 1.2f * e + side * d * 0.45f * e, by = ty - d * 1.2f * e - side * d * 0.45f * e;
        EXPECT_TRUE(inked(b, int(bx), int(by))) << side;
    }
    // Beyond the tip along the shaft nothing is drawn.
    EXPECT_FALSE(inked(b, int(tx + 3 * d), int(ty + 3 * d)));
}

TEST(Marks, ArrowHeadsFollowTheArrowsField) {
    struct Case {
        ToolKind kind;
        uint8_t arrows;
        bool head_at_end, head_at_start;
    };
    // The field decides, not the kind: an Arrow with 0 has no head and a Line with 2 has both. A
    // Pen ignores the field.
    for (auto c : {Case{ToolKind::Arrow, 0, false, false}, Case{ToolKind::Arrow, 1, true, false},
                   Case{ToolKind::Line, 1, true, false}, Case{ToolKind::Line, 2, true, true},
                   Case{ToolKind::Pen, 2, false, false}}) {
        auto b = white_bitmap(1920, 1080);
        auto m = mark(ToolKind::Line, {{10, 50}, {90, 50}}, 2);
        m.kind = c.kind;
        m.arrows = c.arrows;
        draw_mark(b, m, fonts());
        // 10 px behind a tip the head is 8.75 px wide: look 3 px off the 1 px shaft.
        EXPECT_EQ(inked(b, 1728 - 10, 540 + 3), c.head_at_end) << int(c.kind) << "/" << int(c.arrows);
        EXPECT_EQ(inked(b, 192 + 10, 540 + 3), c.head_at_start) << int(c.kind) << "/" << int(c.arrows);
    }
}

TEST(Marks, DashedPenHasGapsButAHighlighterIsSolid) {
    for (auto kind : {ToolKind::Pen, ToolKind::Highlighter}) {
        auto b = white_bitmap(1920, 1080);
        auto m = mark(kind, {{10, 50}, {10 + 100 / 19.2f, 50}}, 3);  // 100 px long
        m.dash = 1;
        draw_mark(b, m, fonts());
        int gaps = 0;
        // Walks the centre row of the stroke, from 192 to 291 px, and counts the pixels left
        // white.
        for (int x = 192; x < 292; ++x) gaps += !inked(b, x, 540);
        if (kind == ToolKind::Pen) {
            // A period of 12 px gives about 8 gaps, or 40 px, before the round stamps eat into
            // both ends of each gap.
            EXPECT_GT(gaps, 20);  // 5 px gaps between 7 px dashes, less the stamps' radius
        } else {
            EXPECT_EQ(gaps, 0);
        }
    }
}

TEST(Marks, StrokeEdgeCases) {
    auto b = white_bitmap(1920, 1080);
    // This must come before the next stroke, since both share one bitmap and the check needs it
    // blank.
    draw_mark(b, mark(ToolKind::Pen, {{50, 50}}, 3), fonts());
    EXPECT_TRUE(all_white(b));  // one point draws nothing
    draw_mark(b, mark(ToolKind::Pen, {{10, 50}, {20, 50}}, 3), fonts());
    EXPECT_TRUE(inked(b, 250, 541));   // radius 1.5 reaches the next row
    EXPECT_FALSE(inked(b, 250, 542));
    auto thin = white_bitmap(960, 540);
    // On a 960 px slide a width of 0.5 scales to 0.25, a radius of 0.125, which is raised to the
    // minimum.
    draw_mark(thin, mark(ToolKind::Pen, {{10, 50}, {20, 50}}, 0.5f), fonts());
    EXPECT_TRUE(inked(thin, 130, 270));  // still drawn at radius 0.6
}

TEST(Marks, FilledRectangleBlendsItsFillOnce) {
    auto b = white_bitmap(200, 100);
    auto m = mark(ToolKind::Rect, {{10, 10}, {90, 90}}, 1);
    m.fill = true;
    m.fill_color = {0, 0, 1};
    m.opacity = 0.5f;
    draw_mark(b, m, fonts());
    // Half of blue over white leaves 127.5 in red and green, rounded to 128. A second blend would
    // give about 64.
    EXPECT_EQ(pixel(b, 100, 50), (Px{128, 128, 255}));
}

TEST(Marks, EllipseOfOnePixelHeightIsDrawn) {
    auto b = white_bitmap(200, 100);
    // The box is 0.5 % of 100 px, so only half a pixel tall, and must still leave ink.
    auto m = mark(ToolKind::Ellipse, {{10, 50}, {90, 50.5f}}, 1);
    draw_mark(b, m, fonts());
    EXPECT_FALSE(all_white(b));
}

TEST(Marks, CloudFollowsTheSharedOutline) {
    auto b = white_bitmap(960, 540);
    auto m = mark(ToolKind::Cloud, {{20, 20}, {80, 80}}, 2);
    m.radius = 0.2f;
    draw_mark(b, m, fonts());
    const float x0 = 192, y0 = 108;
    const auto outline = qm::core::cloud_outline(576, 324, 0.2f, 1.0f);
    // With an empty outline the loop below would pass without checking anything.
    ASSERT_FALSE(outline.empty());
    // The outline is relative to the corner of its 576 × 324 px box, so the corner is added to
    // each start point.
    for (const auto& seg : outline) EXPECT_TRUE(inked(b, int(x0 + seg.start.x), int(y0 + seg.start.y)));
    EXPECT_FALSE(inked(b, 480, 270));  // no fill
    auto tiny = white_bitmap(1920, 1080);
    draw_mark(tiny, mark(ToolKind::Cloud, {{20, 20}, {20.02f, 80}}, 2), fonts());  // 0.38 px wide
    EXPECT_TRUE(all_white(tiny));
}

TEST(Marks, NotesWrapAndTextMarksDoNot) {
    auto advance = [](char32_t) { return 10.0f; };
    auto lines = wrap_text_lines(U"ab cd  ef", 45, advance);
    // At 10 px a character "ab cd" needs 50 px and breaks at the space, which is dropped. Of the
    // two spaces before "ef" the first stays on its line.
    EXPECT_EQ(lines, (std::vector<std::u32string>{U"ab", U"cd ", U"ef"}));
    lines = wrap_text_lines(U" averyveryverylongword x\ny", 30, advance);
    // The 210 px word is longer than the limit but is not split, the leading space is dropped, and
    // a newline does not break the line. "x\ny" is exactly 30 px and fits.
    EXPECT_EQ(lines, (std::vector<std::u32string>{U"averyveryverylongword", U"x\ny"}));

    // The same words in a narrow box: one line as text, two as a note.
    auto rows_with_ink = [](const SlideBitmap& b, int y_from, int y_to) {
        int rows = 0;
        for (int y = y_from; y < y_to; ++y) {
            bool any = false;
            for (uint32_t x = 0; x < b.width && !any; ++x) {
                auto p = pixel(b, x, uint32_t(y));
                // Needs red and green both dark, so the note's yellow background is not taken for
                // text.
                any = p[0] < 120 && p[1] < 120;
            }
            rows += any;
        }
        return rows;
    };
    for (auto kind : {ToolKind::Text, ToolKind::Note}) {
        auto b = white_bitmap(1920, 1080);
        // The box is 3 % of 1920, about 58 px, too narrow for both words at 40 px.
        auto m = mark(kind, {{10, 10}, {13, 14}}, 2);
        m.text = "Xin chào";
        m.font_size = 40;
        m.color = kind == ToolKind::Note ? qm::core::Rgb{1, 1, 0.6f} : qm::core::Rgb{0, 0, 0};
        draw_mark(b, m, fonts());
        const int top = 108 + 6, s = 40;
        // Looks at rows 164 to 203, below the first line's window of 114 to 161.
        const int second_line = rows_with_ink(b, top + s + 10, top + s + 10 + s);
        EXPECT_GT(rows_with_ink(b, top, top + s + 8), 10);
        if (kind == ToolKind::Note) EXPECT_GT(second_line, 10);
        else EXPECT_EQ(second_line, 0);
    }
}

TEST(Marks, EmptyNoteShowsItsMinimumBoxAndTinyTextIsSixPixels) {
    auto b = white_bitmap(1920, 1080);
    auto m = mark(ToolKind::Note, {{50, 50}}, 2);
    m.color = {1, 0, 0};
    draw_mark(b, m, fonts());
    // With a single point the box starts at (960, 540). It must reach at least 60 px across and 34
    // px down, and must have ended by 61 px across.
    EXPECT_EQ(pixel(b, 960 + 59, 540 + 33), red);
    EXPECT_EQ(pixel(b, 960 + 61, 540 + 10), white);

    auto t = white_bitmap(1920, 1080);
    auto text = mark(ToolKind::Text, {{10, 10}}, 2);
    text.text = "H";
    text.font_size = 2;
    draw_mark(t, text, fonts());
    // The start values are out of range on purpose: bottom stays -1 if no ink is found, and the
    // ASSERT below catches that.
    int top = 10000, bottom = -1;
    for (uint32_t y = 100; y < 140; ++y)
        for (uint32_t x = 190; x < 220; ++x)
            if (pixel(t, x, y) != white) top = std::min<int>(top, int(y)), bottom = std::max<int>(bottom, int(y));
    ASSERT_GE(bottom, 0);
    EXPECT_LE(bottom - top + 1, 6);  // a capital at 6 px is at most 6 rows tall
    EXPECT_GE(bottom - top + 1, 3);
}

TEST(Marks, HugeOrNonFiniteNumbersTouchOnlyTheBitmap) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Mark> non_finite;
    for (auto kind : {ToolKind::Pen, ToolKind::Line, ToolKind::Rect, ToolKind::Ellipse, ToolKind::Cloud,
                      ToolKind::Text, ToolKind::Note}) {
        auto m = mark(kind, {{10, 10}, {20, 20}});
        m.text = "x";
        m.width = nan;
        non_finite.push_back(m);
        m = mark(kind, {{10, 10}, {20, 20}});
        m.opacity = nan;
        non_finite.push_back(m);
        // Here the points themselves are non-finite, one coordinate in each. Any ink from this or
        // the two variants above would break the all-white check.
        m = mark(kind, {{inf, 10}, {20, nan}});
        m.text = "x";
        non_finite.push_back(m);
    }
    auto b = white_bitmap(64, 64);
    for (const auto& m : non_finite) draw_mark(b, m, fonts());
    EXPECT_TRUE(all_white(b));

    // Huge but finite: drawn where they reach the bitmap, in bounded time.
    std::vector<Mark> huge;
    for (auto kind : {ToolKind::Pen, ToolKind::Arrow, ToolKind::Rect, ToolKind::Ellipse, ToolKind::Cloud,
                      ToolKind::Text, ToolKind::Note}) {
        // 1e30 % of 64 px is far outside the range of an int, so converting such a coordinate
        // without clamping would be undefined.
        auto m = mark(kind, {{-1e30f, -1e30f}, {1e30f, 1e30f}}, 1e30f);
        m.arrows = 2;
        m.fill = true;
        m.font_size = 1e30f;
        m.radius = 1e30f;
        m.text = "huge";
        huge.push_back(m);
        // This one spans 1.92 million pixels to either side and crosses the bitmap near row 32,
        // with a dash pattern along its length.
        m = mark(kind, {{-3e6f, 50}, {3e6f, 51}}, 3);
        m.dash = 1;
        m.text = "wide";
        huge.push_back(m);
    }
    for (const auto& m : huge) draw_mark(b, m, fonts());
    EXPECT_EQ(b.pixels.size(), 64u * 64u * 4u);
    // The marks share one bitmap, so this shows that at least one of them left ink, not that each
    // did.
    EXPECT_FALSE(all_white(b));
}
