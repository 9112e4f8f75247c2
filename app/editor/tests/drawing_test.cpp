// The drawing rules against worked cases.
#include "qm/editor/drawing.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qm::editor;
namespace core = qm::core;

// Passes out-of-range styles through new_mark and checks the mark it returns. The highlighter rows
// fit four times the style's width held to 10 to 20: 2 gives 8 and so 10, 4 gives 16, 6 gives 24
// and so 20. Its opacity is 0.4 whatever the style says. The two pen rows go past both ends of
// each range, such as width 0.5 to 1 and 40 to 20.
TEST(ToolStyle, ClampsAndTheHighlighterRule)
{
    struct Case {
        core::ToolKind kind;
        float width, opacity;
        float radius, font;
        int dash;
        float want_width, want_opacity, want_radius, want_font;
        int want_dash;
    };
    using K = core::ToolKind;
    const Case cases[] = {
        {K::Highlighter, 2, 0.7f, 0.12f, 18, 0, 10, 0.4f, 0.12f, 18, 0},
        {K::Highlighter, 4, 1, 0.12f, 18, 0, 16, 0.4f, 0.12f, 18, 0},
        {K::Highlighter, 6, 1, 0.12f, 18, 0, 20, 0.4f, 0.12f, 18, 0},
        {K::Highlighter, 3, 1, 0.12f, 18, 0, 12, 0.4f, 0.12f, 18, 0},
        {K::Pen, 0.5f, 0.01f, 0.9f, 120, 5, 1, 0.1f, 0.5f, 96, 2},
        {K::Pen, 40, 3, 0.01f, 2, -1, 20, 1, 0.05f, 8, 0},
    };
    for (const Case& c : cases) {
        ToolStyle s;
        s.width = c.width;
        s.opacity = c.opacity;
        s.radius = c.radius;
        s.font_size = c.font;
        s.dash = c.dash;
        const auto m = new_mark(c.kind, s, 1, 2);
        EXPECT_FLOAT_EQ(m.width, c.want_width) << c.width;
        EXPECT_FLOAT_EQ(m.opacity, c.want_opacity);
        EXPECT_FLOAT_EQ(m.radius, c.want_radius);
        EXPECT_FLOAT_EQ(m.font_size, c.want_font);
        EXPECT_EQ(m.dash, c.want_dash);
        // new_mark leaves the id at 0.
        EXPECT_EQ(m.id, 0u);
    }
    ToolStyle s;
    s.color[0] = 255;
    s.color[1] = 0;
    // Colour bytes become fractions of 255: 51 / 255 = 0.2.
    s.color[2] = 51;
    const auto m = new_mark(K::Text, s, 10, 20);
    EXPECT_FLOAT_EQ(m.color.b, 0.2f);
    // A text mark starts with three points, the last one 24 right of and 8 below the press: (10,
    // 20) gives (34, 28).
    ASSERT_EQ(m.pts.size(), 3u);
    EXPECT_FLOAT_EQ(m.pts[2].x, 34);
    EXPECT_FLOAT_EQ(m.pts[2].y, 28);
    EXPECT_EQ(new_mark(K::Pen, s, 1, 1).pts.size(), 1u);
    EXPECT_EQ(new_mark(K::Rect, s, 1, 1).pts.size(), 2u);
}

// Pins each limit from both sides, so a changed comparison or constant shows up here. A line of
// length 1 counts and one of 0.9 does not.
TEST(Strokes, Thresholds)
{
    auto stroke = [](core::ToolKind k, float dx) {
        core::Mark m;
        m.kind = k;
        m.pts = {{10, 10}, {10 + dx, 10}};
        return m;
    };
    EXPECT_TRUE(stroke_counts(stroke(core::ToolKind::Pen, 1)));
    EXPECT_TRUE(stroke_counts(stroke(core::ToolKind::Line, 1)));
    EXPECT_FALSE(stroke_counts(stroke(core::ToolKind::Line, 0.9f)));
    core::Mark one;
    one.pts = {{1, 1}};
    EXPECT_FALSE(stroke_counts(one));
    // A freehand point 0.2 from the last one is dropped, while one 0.3 away is kept.
    EXPECT_FALSE(freehand_point_counts({10, 10}, 10.2f, 10));
    EXPECT_TRUE(freehand_point_counts({10, 10}, 10.3f, 10));
    // A distance of 10 gives 25 samples, one per 0.4. At that rate 500 would need 1250, so the cap
    // of 400 applies.
    EXPECT_EQ(eraser_samples({0, 0}, 10, 0), 25);
    EXPECT_EQ(eraser_samples({0, 0}, 500, 0), 400);
    EXPECT_EQ(eraser_samples({0, 0}, 0, 0), 1);
    // NaN fails every ordered comparison, so it needs a case of its own to end at one sample, as a
    // zero distance does.
    EXPECT_EQ(eraser_samples({0, 0}, std::numeric_limits<float>::quiet_NaN(), 0), 1);
}

// Only text and note change with the mode: their presses act while editing and do nothing while
// presenting.
TEST(Tools, WhatAPressMakesWhilePresenting)
{
    const struct {
        const char* tool;
        bool editing, presenting;
    } cases[] = {
        {"pen", true, true},     {"hi", true, true},      {"rect", true, true},   {"cloud", true, true},
        {"eraser", true, true},  {"select", true, true},  {"laser", true, true},  {"text", true, false},
        {"note", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(tool_press_acts(c.tool, false), c.editing);
        EXPECT_EQ(tool_press_acts(c.tool, true), c.presenting);
    }
}

TEST(Poll, BeginsOnTheSecondTickAndOnlyForItsTools)
{
    // Feeds the same input n times to fresh cells, so that one sequence cannot affect the next.
    auto ticks = [](PollInputs in, int n) {
        PollCells c;
        std::vector<PollAction> out;
        for (int i = 0; i < n; ++i)
            out.push_back(poll_step(c, in).action);
        return out;
    };
    using A = PollAction;
    // The first tick with the button down only notes it, the second begins, and the third must not
    // begin again.
    const std::vector<A> begins{A::None, A::Begin, A::None};
    const std::vector<A> never{A::None, A::None, A::None};
    EXPECT_EQ(ticks({.down = true, .tool = "pen"}, 3), begins);
    EXPECT_EQ(ticks({.down = true, .tool = "eraser"}, 3), begins);
    for (const char* tool : {"text", "note", "laser", "select"})
        EXPECT_EQ(ticks({.down = true, .tool = tool}, 3), never) << tool;
    // A page drag in progress or presenting holds the poll back even for the pen, which would
    // begin otherwise.
    EXPECT_EQ(ticks({.page_drag_active = true, .down = true, .tool = "pen"}, 3), never);
    EXPECT_EQ(ticks({.down = true, .tool = "pen", .presenting = true}, 3), never);

    // A gesture the poll began is driven and ended by it; one the canvas began is left alone.
    PollCells c;
    poll_step(c, {.down = true, .tool = "pen"});
    EXPECT_EQ(poll_step(c, {.down = true, .tool = "pen"}).action, A::Begin);
    // The cell marks the gesture as the poll's own. The test sets it by hand after Begin, and the
    // Drag and the committing End below depend on it.
    c.gesture = true;
    EXPECT_EQ(poll_step(c, {.down = true, .tool = "pen", .stroke_active = true}).action, A::Drag);
    const auto end = poll_step(c, {.down = false, .tool = "pen", .stroke_active = true});
    EXPECT_EQ(end.action, A::End);
    EXPECT_TRUE(end.commit);
    // Here the stroke is active but the cells never began it, so neither the held button nor its
    // release may act on it.
    PollCells canvas;
    EXPECT_EQ(poll_step(canvas, {.down = true, .tool = "pen", .stroke_active = true}).action, A::None);
    EXPECT_FALSE(poll_step(canvas, {.down = false, .tool = "pen", .stroke_active = true}).commit);

    // The point is taken as a percentage of the slide's size: -30 of 1000 is -3 and refused, -20
    // is -2 and still accepted, so a press slightly outside the edge counts.
    EXPECT_FALSE(poll_slide_point(-30, 50, 0, 0, 1000, 500));  // x −3
    EXPECT_TRUE(poll_slide_point(-20, 50, 0, 0, 1000, 500));   // x −2
    EXPECT_FALSE(poll_slide_point(std::numeric_limits<double>::quiet_NaN(), 50, 0, 0, 1000, 500));
}

} // namespace
