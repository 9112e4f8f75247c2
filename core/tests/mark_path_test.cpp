/*
 * Pins the exact path text that mark_path() makes from a mark and its frame, and how parse_path()
 * turns such text back into commands. Points come in as slide percent and go out as pixels
 * relative to the mark's box, with two decimals for computed coordinates. The ellipse and cloud
 * tests join the two halves: they parse the text just made and check its commands. The last test
 * covers parsing alone, including text that grows between calls.
 */
#include "qm/core/mark_path.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace qm::core;

namespace {

// The width of 2 set here matters to the expected texts: dot lengths and arrow heads below are
// worked out from it.
Mark mark(ToolKind kind, std::vector<Point> pts, uint8_t dash = 0, uint8_t arrows = 0) {
    Mark m;
    m.kind = kind;
    m.pts = std::move(pts);
    m.dash = dash;
    m.arrows = arrows;
    m.width = 2;
    m.color = {1, 0, 0};
    return m;
}

// A 100 × 100 px canvas: slide percent and pixels agree.
MarkPathFrame frame(float bw, float bh) { return {0, 0, 100, 100, bw, bh}; }

} // namespace

TEST(MarkPath, ShapesAndTextForm) {
    struct Case {
        const char* name;
        Mark m;
        MarkPathFrame f;
        std::string text;
    };
    // The dash pattern carries over from one segment to the next. At the corner, 7 of the first 10
    // px are drawn and 3 of the gap are used; the other 2 px of gap end at (10, 2), 7 px are drawn
    // to (10, 9), and the last px falls in a gap. Dots at width 2 draw 1.2 px and skip 4.5, so the
    // second starts at 5.7. In the clamped line, half of a 10 px box allows -5 to 15.
    const Case cases[] = {
        {"rect 10x5", mark(ToolKind::Rect, {{0, 0}, {10, 5}}, 1), frame(10, 5),
         "M 0 0 L 10.00 0 L 10.00 5.00 L 0 5.00 Z"},
        {"solid pen", mark(ToolKind::Pen, {{1, 2}, {3.5f, 4}, {5, 6}}), frame(10, 10),
         "M 1.00 2.00 L 3.50 4.00 L 5.00 6.00"},
        {"one point", mark(ToolKind::Pen, {{1, 2}}), frame(10, 10), ""},
        {"clamped to half a box outside", mark(ToolKind::Line, {{-50, 0}, {50, 30}}), frame(10, 10),
         "M -5.00 0.00 L 15.00 15.00"},
        {"highlighter never dashed", mark(ToolKind::Highlighter, {{0, 0}, {20, 0}}, 1), frame(20, 2),
         "M 0.00 0.00 L 20.00 0.00"},
        // 7 drawn, 5 gap, the pattern running on round the corner at (10, 0).
        {"dashes across a corner", mark(ToolKind::Pen, {{0, 0}, {10, 0}, {10, 10}}, 1), frame(10, 10),
         "M 0.00 0.00 L 7.00 0.00 M 10.00 0.00 M 10.00 2.00 L 10.00 9.00 M 10.00 10.00"},
        {"dots", mark(ToolKind::Pen, {{0, 0}, {6, 0}}, 2), frame(6, 2),
         "M 0.00 0.00 L 1.20 0.00 M 5.70 0.00 L 6.00 0.00"},
        {"zero-length segment writes nothing", mark(ToolKind::Pen, {{0, 0}, {0, 0}, {3, 0}}, 1), frame(3, 2),
         "M 0.00 0.00 L 3.00 0.00"},
        {"text", mark(ToolKind::Text, {{0, 0}, {10, 5}}), frame(10, 5), ""},
        {"note", mark(ToolKind::Note, {{0, 0}, {10, 5}}), frame(10, 5), ""},
        {"empty cloud", mark(ToolKind::Cloud, {{0, 0}, {0.4f, 5}}), frame(0.4f, 5), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mark_path(c.m, c.f).text, c.text) << c.name;
}

TEST(MarkPath, ArrowHeadsAtOneOrBothEndsForceTheFill) {
    // Stroke 2 → head size 8: length 12.8, half width 5.6.
    Mark one = mark(ToolKind::Arrow, {{0, 10}, {40, 10}}, 0, 1);
    // No fill and a blue fill colour are set so that the result can be told apart: the head is
    // filled anyway, and in the red of the stroke.
    one.fill = false;
    one.fill_color = {0, 0, 1};
    const MarkPath a = mark_path(one, frame(40, 20));
    EXPECT_EQ(a.text, "M 0.00 10.00 L 40.00 10.00 M 40.00 10.00 L 27.20 15.60 L 27.20 4.40 Z");
    EXPECT_TRUE(a.fill);
    EXPECT_FLOAT_EQ(a.fill_color.r, 1);
    EXPECT_FLOAT_EQ(a.fill_color.b, 0);

    Mark both = one;
    both.kind = ToolKind::Line;
    // The second head has its tip at the start, x = 0, and its base 12.8 px further in; the first
    // head's text is unchanged.
    both.arrows = 2;
    EXPECT_EQ(mark_path(both, frame(40, 20)).text,
              "M 0.00 10.00 L 40.00 10.00 M 40.00 10.00 L 27.20 15.60 L 27.20 4.40 Z"
              " M 0.00 10.00 L 12.80 4.40 L 12.80 15.60 Z");
    // A pen stroke ignores `arrows`.
    Mark pen = one;
    pen.kind = ToolKind::Pen;
    EXPECT_FALSE(mark_path(pen, frame(40, 20)).fill);
}

TEST(MarkPath, EllipseClosesOnItsFirstPointAndBoxesMapFromSlidePercent) {
    const std::string e = mark_path(mark(ToolKind::Ellipse, {{0, 0}, {20, 10}}, 1), frame(20, 10)).text;
    const PathParse p = parse_path(e);
    ASSERT_TRUE(p.ok);
    // A Move, 40 steps and a Close make 42. Step 40 is a full turn, back at the right-hand end
    // (20, 5), and step 10 a quarter turn.
    ASSERT_EQ(p.commands.size(), 42u);
    EXPECT_EQ(p.commands.front().op, PathOp::Move);
    EXPECT_EQ(p.commands.back().op, PathOp::Close);
    EXPECT_NEAR(p.commands[40].p[0].x, 20, 0.01);
    EXPECT_NEAR(p.commands[40].p[0].y, 5, 0.01);
    EXPECT_NEAR(p.commands[10].p[0].y, 10, 0.01);  // a quarter turn: the bottom

    // Box at (10 %, 20 %) on a 200 × 50 canvas.
    const MarkPathFrame f{10, 20, 200, 50, 40, 10};
    // The box origin is taken off before scaling: (30 - 10) % of 200 px is 40, and (40 - 20) % of
    // 50 px is 10.
    EXPECT_EQ(mark_path(mark(ToolKind::Pen, {{10, 20}, {30, 40}}), f).text, "M 0.00 0.00 L 40.00 10.00");

    const std::string c = mark_path(mark(ToolKind::Cloud, {{0, 0}, {60, 40}}), frame(60, 40)).text;
    const PathParse cp = parse_path(c);
    ASSERT_TRUE(cp.ok);
    ASSERT_GT(cp.commands.size(), 3u);
    EXPECT_EQ(cp.commands[1].op, PathOp::Cubic);
    EXPECT_EQ(cp.commands.back().op, PathOp::Close);
}

TEST(PathParse, ReadsTheFormatAndGrowingTexts) {
    const PathParse p = parse_path("M 0 0 L 10.00 0 C 1 2 3 4 5.5 -6 Z");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.commands.size(), 4u);
    EXPECT_EQ(p.commands[2].op, PathOp::Cubic);
    EXPECT_FLOAT_EQ(p.commands[2].p[1].x, 3);
    EXPECT_FLOAT_EQ(p.commands[2].p[2].y, -6);
    EXPECT_EQ(p.end, std::string_view("M 0 0 L 10.00 0 C 1 2 3 4 5.5 -6 Z").size());

    // A pen preview's text grows by whole commands: only the tail is read.
    std::string text = "M 1.00 1.00 L 2.00 2.00 L 3";
    PathParse grow;
    // The unfinished "L 3" is no error: it is left out, and grow.end stays before it so that the
    // next call can read it whole.
    parse_path_tail(text, 0, grow);
    EXPECT_TRUE(grow.ok);
    EXPECT_EQ(grow.commands.size(), 2u);
    text = "M 1.00 1.00 L 2.00 2.00 L 3.00 3.00";
    // Resuming at grow.end works because the text up to there is the same as before; new commands
    // are appended to those already in grow.
    parse_path_tail(text, grow.end, grow);
    ASSERT_EQ(grow.commands.size(), 3u);
    EXPECT_FLOAT_EQ(grow.commands[2].p[0].y, 3);

    // A letter where a number is due or an unknown command fails, unlike a text that merely stops
    // early.
    for (const char* bad : {"M 1 x", "Q 1 2 3 4", "M 1 2 A"}) EXPECT_FALSE(parse_path(bad).ok) << bad;
    EXPECT_TRUE(parse_path("").ok);
    EXPECT_TRUE(parse_path("").commands.empty());
}
