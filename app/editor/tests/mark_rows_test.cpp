// Mark rows and text sizes against worked cases.
#include "qm/editor/mark_rows.hpp"
#include "qm/editor/text_metrics.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qm::editor;
namespace core = qm::core;

// The points are in percent of the slide. The id is fixed at 5, which the id and selection checks
// below count on.
core::Mark mark(core::ToolKind kind, std::vector<core::Point> pts, float width = 2)
{
    core::Mark m;
    m.id = 5;
    m.kind = kind;
    m.pts = std::move(pts);
    m.width = width;
    return m;
}

// The search goes on one character after the last hit, so overlapping matches count too. In M 0 0
// L 1 1 L 2 2 the part " L " is found twice.
std::size_t count_of(const std::string& s, std::string_view part)
{
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

TEST(MarkRows, BoxMarginAndViewBox)
{
    // The margin is half the width plus 2 px, so 4 px here: 0.4% of 1000 and 0.8% of 500. That
    // gives x = 10 - 0.4 and w = 20 + 2 x 0.4. The view box is the same box in pixels: 20.8% of
    // 1000 = 208.
    const auto r = slide_item_geometry(mark(core::ToolKind::Rect, {{10, 10}, {30, 20}}, 4), -1, 1000, 500);
    EXPECT_FLOAT_EQ(r.x, 9.6f);
    EXPECT_FLOAT_EQ(r.y, 9.2f);
    EXPECT_FLOAT_EQ(r.w, 20.8f);
    EXPECT_FLOAT_EQ(r.h, 11.6f);
    EXPECT_NEAR(r.view_w, 208.0f, 1e-3);
    EXPECT_NEAR(r.view_h, 58.0f, 1e-3);
    EXPECT_EQ(r.path, "M 0 0 L 208.00 0 L 208.00 58.00 L 0 58.00 Z");
    EXPECT_EQ(r.kind, "rect");
    EXPECT_EQ(r.id, 5);
}

TEST(MarkRows, PathsOfEveryKind)
{
    using K = core::ToolKind;
    struct Case {
        const char* name;
        core::Mark m;
        std::string prefix;
        std::size_t lines;  // " L " count
        bool closed;
    };
    // The stroke is 10% of 1920 = 192 px long. The 7/5 pattern fits 192 / 12 = 16 times; 1.2/4.5
    // gives 192 / 5.7 = 33.7 periods, so a 34th dot is started.
    auto dashed = [](K k, std::uint8_t dash) {
        auto m = mark(k, {{10, 10}, {20, 10}});
        m.dash = dash;
        return m;
    };
    auto cloud = mark(K::Cloud, {{10, 10}, {40, 40}});
    const Case cases[] = {
        {"solid pen", mark(K::Pen, {{10, 10}, {20, 10}}), "M 3.00 3.00 L 195.00 3.00", 1, false},
        {"dash 7/5", dashed(K::Pen, 1), "M 3.00 3.00 L 10.00 3.00 M 15.00 3.00 L 22.00 3.00 M 27.00 3.00", 16, false},
        {"dot 1.2/4.5", dashed(K::Line, 2), "M 3.00 3.00 L 4.20 3.00 M 8.70 3.00 L 9.90 3.00", 34, false},
        {"dashed highlighter drawn solid", dashed(K::Highlighter, 1), "M 3.00 3.00 L 195.00 3.00", 1, false},
        {"ellipse of 40 segments", mark(K::Ellipse, {{10, 10}, {20, 20}}), "M 198.00 28.00", 40, true},
        {"cloud", cloud, "M ", 0, true},
        {"one point", mark(K::Pen, {{10, 10}}), "", 0, false},
        {"no points", mark(K::Line, {}), "", 0, false},
        {"text", mark(K::Text, {{10, 10}}), "", 0, false},
        {"eraser", mark(K::Eraser, {{10, 10}, {20, 20}}), "", 0, false},
    };
    // On a canvas as wide as the output: the dash lengths as they are given.
    for (const Case& c : cases) {
        const auto r = slide_item_geometry(c.m, -1, 1920, 500);
        EXPECT_EQ(r.path.substr(0, c.prefix.size()), c.prefix) << c.name << ": " << r.path;
        // The cloud is made of curves, so its line count in the table is not read.
        if (c.m.kind != K::Cloud)
            EXPECT_EQ(count_of(r.path, " L "), c.lines) << c.name << ": " << r.path;
        else
            EXPECT_GT(count_of(r.path, " C "), 4u) << r.path;
        EXPECT_EQ(r.path.ends_with(" Z"), c.closed) << c.name;
    }
}

TEST(MarkRows, ArrowHeadsAreFilledInTheStrokeColour)
{
    // The tip is at 100, 0. Size 8 puts the base 1.6 x 8 = 12.8 behind it, at 87.20, with corners
    // 0.7 x 8 = 5.6 to either side; the length of the direction does not count.
    EXPECT_EQ(arrow_head_path(8, 100, 0, 10, 0), " M 100.00 0.00 L 87.20 5.60 L 87.20 -5.60 Z");
    for (const std::uint8_t arrows : {1, 2}) {
        auto m = mark(core::ToolKind::Line, {{10, 10}, {20, 10}});
        m.arrows = arrows;
        m.color = {0, 0.5f, 1};
        const auto r = slide_item_geometry(m, -1, 1920, 500);
        // The shaft is left open, so the closed subpaths are the heads: one at the end, and for 2
        // another at the start, pointing the other way.
        EXPECT_EQ(count_of(r.path, " Z"), arrows) << r.path;
        EXPECT_NE(r.path.find(arrow_head_path(8, 195, 3, 192, 0)), std::string::npos) << r.path;
        if (arrows == 2) {
            EXPECT_NE(r.path.find(arrow_head_path(8, 3, 3, -192, 0)), std::string::npos) << r.path;
        }
        EXPECT_TRUE(r.fill);
        // 0.5 x 255 = 127.5 is cut to 127, not rounded up.
        EXPECT_EQ(r.fill_color, (Rgba8{0, 127, 255, 255}));
    }
}

TEST(MarkRows, DashesAndArrowHeadsScaleWithTheCanvasAsTheExportsDoWithTheOutput)
{
    // Sizes are for an output 1920 px wide: a canvas half as wide draws the
    // dashes and the heads half as long, as an export 960 px wide does.
    auto m = mark(core::ToolKind::Line, {{10, 10}, {20, 10}});
    // 7/5 becomes 3.5/2.5: a dash from 3 to 6.5, the next from 9. The margin is not scaled, so the
    // end tip is at 3 + 96 = 99.
    m.dash = 1;
    m.arrows = 2;
    const auto half = slide_item_geometry(m, -1, 960, 500);
    const std::string dashes = "M 3.00 3.00 L 6.50 3.00 M 9.00 3.00 L 12.50 3.00 M 15.00 3.00";
    EXPECT_EQ(half.path.substr(0, dashes.size()), dashes) << half.path;
    EXPECT_NE(half.path.find(arrow_head_path(4, 99, 3, 96, 0)), std::string::npos) << half.path;
    EXPECT_NE(half.path.find(arrow_head_path(4, 3, 3, -96, 0)), std::string::npos) << half.path;
    // The head is 2.5 x 8 = 20, halved to 10, and the margin of 6 moves the tip to 102. At width 2
    // the rule would give 5, less than the 8 used above.
    m.width = 8;  // heads of 2.5 x the width, scaled too
    const auto wide = slide_item_geometry(m, -1, 960, 500);
    EXPECT_NE(wide.path.find(arrow_head_path(10, 102, 6, 96, 0)), std::string::npos) << wide.path;
}

TEST(MarkRows, ColoursSelectionAndPreview)
{
    auto m = mark(core::ToolKind::Rect, {{10, 10}, {20, 20}});
    m.color = {0.5f, 1.5f, -1};
    EXPECT_EQ(to_rgba8(m.color), (Rgba8{127, 255, 0, 255}));
    EXPECT_TRUE(slide_item_geometry(m, 5, 1000, 500).selected);
    EXPECT_FALSE(slide_item_geometry(m, -1, 1000, 500).selected);
    // As a signed id this is -1, the value for no selection, and the mark must not look selected
    // because of that.
    m.id = 0xFFFFFFFFu;
    EXPECT_FALSE(slide_item_geometry(m, -1, 1000, 500).selected);
    EXPECT_EQ(mark_item_row(m, 1000, 500).id, -1);
}

TEST(MarkRows, EmptyBoxesAndTinyCanvases)
{
    // Without points the box is 0.05% wide. Width 0 still leaves a margin of 2 px on both sides, 4
    // of 1000 px or 0.4%, and x does not go below 0.
    const auto r = slide_item_geometry(mark(core::ToolKind::Pen, {}, 0), -1, 1000, 500);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.w, 0.05f + 0.4f);
    for (const float side : {0.0f, 0.5f}) {
        for (auto k : {core::ToolKind::Rect, core::ToolKind::Ellipse, core::ToolKind::Pen, core::ToolKind::Cloud}) {
            const auto t = slide_item_geometry(mark(k, {{10, 10}, {20, 20}}), -1, side, 500);
            EXPECT_EQ(t.path, "") << side;
        }
    }
}

TEST(MarkRows, TextAndNoteBoxesFollowTheirText)
{
    auto t = mark(core::ToolKind::Text, {{10, 10}}, 4);
    t.text = "abc";
    const auto r = slide_item_geometry(t, -1, 1920, 1080);
    // The measured width plus 8 px, but at least 1.2 x 24 = 28.8 px. The margin of 4 px then comes
    // on both sides.
    const float wpx = std::max(measure_text_width("abc", 24, false) + 8, 28.8f);
    EXPECT_NEAR(r.w, wpx / 1920 * 100 + 2 * 4.0f / 1920 * 100, 1e-4);
    EXPECT_NEAR(r.h, (1.35f * 24 + 8) / 1080 * 100 + 2 * 4.0f / 1080 * 100, 1e-4);
    t.text.clear();
    EXPECT_NEAR(slide_item_geometry(t, -1, 1920, 1080).w, 0.05f + 2 * 4.0f / 1920 * 100, 1e-5);

    auto n = mark(core::ToolKind::Note, {{10, 90}, {30, 95}}, 4);
    n.text = "a\nb\nc\nd\ne\nf\ng\nh";
    const auto g = slide_item_geometry(n, -1, 1920, 1080);
    // Eight lines need 12 + 24 x 8 x 1.35 = 271.2 px, about 25.1% of 1080. Growing down from 90
    // would pass 100, so the box moves up to about 74.9.
    const float needed = (12 + 24 * 8 * 1.35f) / 1080 * 100;
    EXPECT_NEAR(g.h, needed + 2 * 4.0f / 1080 * 100, 1e-3);
    EXPECT_NEAR(g.y + g.h - 4.0f / 1080 * 100, 100, 1e-3);  // its bottom stays on the slide
    // Taller than the slide: the box then stops at the top edge instead of starting above it.
    n.text = std::string(400, '\n');
    EXPECT_NEAR(slide_item_geometry(n, -1, 1920, 1080).y, 0, 1e-5);
}

} // namespace
