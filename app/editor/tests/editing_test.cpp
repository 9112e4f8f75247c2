// The editing rules against worked cases.
#include "qm/editor/editing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qm::editor;
namespace core = qm::core;

TEST(HexColour, Entries)
{
    struct Case {
        const char* text;
        std::optional<Rgb8> want;
    };
    // Spaces and leading hashes are dropped before the length is judged. Five digits or none give
    // no colour, while six characters that do not read as hex give red. A plus sign counts as one
    // of the six, so "+1A2B3" splits into +1, A2 and B3: 1, 162, 179.
    const Case cases[] = {
        {"#1a2B3c", Rgb8{26, 43, 60}}, {" ##1A2B3C ", Rgb8{26, 43, 60}}, {"1A2B3C", Rgb8{26, 43, 60}},
        {"#1A2B3", std::nullopt},     {"#1A2B3G", Rgb8{255, 0, 0}},     {"+1A2B3", Rgb8{1, 162, 179}},
        {"-1A2B3", Rgb8{255, 0, 0}},  {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_hex_color(c.text), c.want) << c.text;
}

TEST(ApplyStyle, ClampsWhateverTheKind)
{
    ToolStyle s;
    s.width = 25;
    s.opacity = 0.05f;
    s.font_size = 4;
    s.dash = -1;
    core::Mark m;
    m.kind = core::ToolKind::Highlighter;
    apply_tool_style(m, s);
    EXPECT_FLOAT_EQ(m.width, 20);
    EXPECT_FLOAT_EQ(m.opacity, 0.1f);
    EXPECT_FLOAT_EQ(m.font_size, 8);
    EXPECT_EQ(m.dash, 0);
}

TEST(FitBox, TextAndNote)
{
    core::Mark t;
    t.kind = core::ToolKind::Text;
    // Three points go in and two come out, so the count is asserted before the corners are read.
    t.pts = {{10, 10}, {10, 10}, {34, 18}};
    t.text = "a";
    fit_text_box(t, 1920, 1080);
    ASSERT_EQ(t.pts.size(), 2u);
    EXPECT_FLOAT_EQ(t.pts[1].x - t.pts[0].x, 2);  // at least 2 units wide
    // One unbroken run far wider than the slide: the width stops at 95 units, although the box
    // began at x 10.
    t.text = std::string(2000, 'w');
    fit_text_box(t, 1920, 1080);
    EXPECT_FLOAT_EQ(t.pts[1].x - t.pts[0].x, 95);

    core::Mark n;
    n.kind = core::ToolKind::Note;
    n.pts = {{10, 60}, {40, 70}};
    // Thirty line breaks need more than the 40 units left below y 60.
    n.text = std::string(30, '\n');
    fit_text_box(n, 1920, 1080);
    EXPECT_FLOAT_EQ(n.pts[1].y, 100);  // grows down, not past the slide
    EXPECT_FLOAT_EQ(n.pts[1].x, 40);   // the width never changes
    n.text = "a";
    fit_text_box(n, 1920, 1080);
    EXPECT_FLOAT_EQ(n.pts[1].y, 100);  // a shorter text does not shrink it
}

} // namespace
