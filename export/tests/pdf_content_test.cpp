/*
 * These tests compare the PDF operators written for slides with exact text. Pages and marks are
 * given in percent of the slide measured from the top, while PDF counts points from the bottom, so
 * most expected numbers show that flip. Marks go through write_mark_operators, which appends to a
 * ContentOps list, and encode_content turns the list into text. A MarkWriterState carries opacity
 * states and fonts from one mark to the next. Two table tests at the end cover the page box and
 * rotation read from a source PDF.
 */
#include "qm/export/pdf_content.hpp"

#include "qm/export/embedded_fonts.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm::exporter;
using qm::core::Mark;
using qm::core::ToolKind;

namespace {

// The defaults are chosen to be easy to find in the output: "1 0 0" for the colour and "4 w" for
// the width. Tests change only the fields they are about.
Mark mark(ToolKind kind, std::vector<qm::core::Point> pts) {
    Mark m;
    m.kind = kind;
    m.pts = std::move(pts);
    m.color = {1, 0, 0};
    m.width = 4;
    m.opacity = 1;
    return m;
}

// Each call starts with a fresh state, so the first opacity is named GS1 in each expected text.
// The scale is W / 1920, which is 1 at the default size.
std::string ops_of(const Mark& m, float W = 1920, float H = 1080) {
    MarkWriterState state;
    ContentOps ops;
    std::vector<std::string> names;
    write_mark_operators(ops, m, W, H, W / 1920, state, names);
    return encode_content(ops);
}

} // namespace

// The left edge is 10 percent of 1920 = 192 and the width 960, so an aspect of 2 gives a height of
// 480. The top is 25 percent of 1080 = 270, so the bottom edge lies at 1080 - 270 - 480 = 330. The
// 640 × 320 page is scaled by 960 / 640 = 1.5.
TEST(PdfContent, APlacedPageIsSevenLines) {
    qm::core::PlacedPage p;
    p.x = 10, p.y = 25, p.w = 50, p.aspect = 2;
    ContentOps ops;
    append_placed_page(ops, p, "X1", 640, 320, 1920, 1080);
    EXPECT_EQ(encode_content(ops), "q\n192 330 960 480 re\nW\nn\n1.5 0 0 1.5 192 330 cm\n/X1 Do\nQ");
}

TEST(PdfContent, APageBackingIsItsFrameFilledWhite) {
    qm::core::PlacedPage p;
    p.x = 10, p.y = 25, p.w = 50, p.aspect = 2;
    p.crop = {0.25f, 0, 0.5f, 0};  // the frame is what is seen, crop or not
    ContentOps ops;
    append_page_backing(ops, p, 1920, 1080);
    EXPECT_EQ(encode_content(ops), "q\n1 1 1 rg\n192 330 960 480 re\nf\nQ");
    // A width that is not a number gives no rectangle, and the whole group is left out, not just
    // the fill.
    p.w = NAN;
    ContentOps none;
    append_page_backing(none, p, 1920, 1080);
    EXPECT_TRUE(none.empty());
}

// PDF numbers have no exponent form, so 1e-7 is written out in full, and NaN becomes 0 because PDF
// has no word for it. Parentheses that pair up may stand as they are in a string, while a lone one
// needs a backslash. The hex row passes a length because its first byte is zero.
TEST(PdfContent, OperandsAreWrittenInTheirShortestForm) {
    struct Row {
        Operand operand;
        std::string written;
    };
    const Row rows[] = {
        {Operand::r(0.35f), "0.35"},
        {Operand::r(12.0f), "12"},
        {Operand::r(1.0f / 3.0f), "0.33333334"},
        {Operand::r(-0.0f), "-0"},
        {Operand::r(1e-7f), "0.0000001"},
        {Operand::r(NAN), "0"},
        {Operand::i(0), "0"},
        {Operand::n("GS1"), "/GS1"},
        {Operand::arr({Operand::r(7), Operand::r(5)}), "[7 5]"},
        {Operand::hex(std::string("\x00\x24\x01\xa7", 4)), "<002401a7>"},
        {Operand::lit("a(b"), "(a\\(b)"},
        {Operand::lit("a(b)"), "(a(b))"},
        {Operand::lit("x)y\\z\r"), "(x\\)y\\\\z\\r)"},
    };
    // Tj is only a carrier here: the encoder writes operands and operator as given and does not
    // check that they fit together.
    for (const auto& r : rows) EXPECT_EQ(encode_content({{{r.operand}, "Tj"}}), r.written + " Tj");
    EXPECT_EQ(encode_content({{{}, "q"}, {{}, "Q"}}), "q\nQ");
    EXPECT_EQ(encode_content({}), "");
}

TEST(PdfContent, EachMarkKindWritesItsOperators) {
    Mark dashed = mark(ToolKind::Line, {{0, 0}, {50, 0}});
    dashed.dash = 1;
    Mark dotted_highlighter = mark(ToolKind::Highlighter, {{0, 0}, {50, 0}});
    dotted_highlighter.dash = 2;
    Mark filled = mark(ToolKind::Rect, {{10, 10}, {20, 20}});
    filled.fill = true;
    filled.fill_color = {0, 0, 1};
    Mark arrow = mark(ToolKind::Arrow, {{50, 0}, {50, 50}});
    // The arrow runs straight down from 1080 to 540, so the head's tip is at (960, 540) and its
    // base 12.8 higher, 5.6 to either side.
    arrow.arrows = 1;
    arrow.width = 2;
    Mark note = mark(ToolKind::Note, {{10, 10}});
    Mark text = mark(ToolKind::Text, {{10, 10}});
    text.text = "a(b";
    text.font_size = 20;
    struct Row {
        const char* name;
        Mark m;
        std::string want;
    };
    // A point 10 percent down lies at 1080 - 108 = 972. The note's box hangs from there, 938 + 34
    // = 972, and the rectangle from 10 to 20 percent has its bottom at 1080 - 216 = 864. Marks
    // that draw nothing give an empty text, without even a q and Q pair.
    const std::vector<Row> rows = {
        {"pen", mark(ToolKind::Pen, {{0, 0}, {50, 50}}),
         "q\n/GS1 gs\n1 0 0 RG\n4 w\n1 J\n1 j\n0 1080 m\n960 540 l\nS\nQ"},
        {"a pen of one point writes nothing", mark(ToolKind::Pen, {{0, 0}}), ""},
        {"dashed line", dashed, "q\n/GS1 gs\n1 0 0 RG\n4 w\n1 J\n1 j\n[7 5] 0 d\n0 1080 m\n960 1080 l\nS\n1 0 0 rg\nQ"},
        {"a highlighter is never dashed", dotted_highlighter, "q\n/GS1 gs\n1 0 0 RG\n4 w\n1 J\n1 j\n0 1080 m\n960 1080 l\nS\nQ"},
        {"arrow straight down", arrow,
         "q\n/GS1 gs\n1 0 0 RG\n2 w\n1 J\n1 j\n960 1080 m\n960 540 l\nS\n1 0 0 rg\n960 540 m\n965.6 552.8 l\n954.4 552.8 l\nh\nf\nQ"},
        {"filled rectangle", filled,
         "q\n/GS1 gs\n0 0 1 rg\n192 864 192 108 re\nf\n1 0 0 RG\n4 w\n1 J\n1 j\n192 864 192 108 re\nS\nQ"},
        {"an empty note is its box", note, "q\n/GS1 gs\n1 0 0 rg\n192 938 60 34 re\nf\nQ"},
        {"text in the standard font", text,
         "q\n/GS1 gs\nBT\n1 0 0 rg\n/F1 20 Tf\n198 948 Td\n(a\\(b) Tj\nET\nQ"},
        {"a tiny cloud has no path", mark(ToolKind::Cloud, {{10, 10}}), "q\n/GS1 gs\n1 0 0 RG\n4 w\n1 J\n1 j\nh\nS\nQ"},
        {"a non-finite point writes nothing", mark(ToolKind::Pen, {{0, 0}, {NAN, 5}}), ""},
        {"an eraser writes nothing", mark(ToolKind::Eraser, {{0, 0}, {5, 5}}), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ops_of(r.m), r.want);
    }
}

// 0.347 and 0.352 both get the key 35 and so share GS1, while 0.04 is raised to 10 and gets GS2.
// The callback runs once per new key, and the number it returns is kept beside the name. A pen
// with one point draws nothing, yet its state name is still recorded.
TEST(PdfContent, NearbyOpacitiesShareOneState) {
    MarkWriterState state;
    std::vector<std::uint32_t> added;
    state.add_opacity_state = [&](std::uint32_t p) {
        added.push_back(p);
        return static_cast<int>(100 + added.size());
    };
    ContentOps ops;
    std::vector<std::string> names;
    for (float o : {0.347f, 0.352f, 0.04f, 0.352f}) {
        Mark m = mark(ToolKind::Pen, {{0, 0}});
        m.opacity = o;
        write_mark_operators(ops, m, 1920, 1080, 1, state, names);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"GS1", "GS1", "GS2", "GS1"}));
    EXPECT_EQ(added, (std::vector<std::uint32_t>{35, 10}));
    EXPECT_EQ(state.opacity_states.at(35), (std::pair<std::string, int>{"GS1", 101}));
    EXPECT_TRUE(ops.empty());
}

TEST(PdfContent, EmbeddedTextIsGlyphIdsAndRecordsThem) {
    auto bytes = qm::fonts::be_vietnam_pro_regular();
    auto font = parse_truetype_font(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(font.has_value());
    std::set<std::uint16_t> regular, bold;
    MarkWriterState state;
    // Both faces use the same font but separate glyph sets, so the set that fills up shows which
    // face was used. The state holds plain pointers, so the font and the sets have to outlive it.
    state.embedded_fonts = std::array<PdfTextFace, 2>{PdfTextFace{&*font, &regular}, PdfTextFace{&*font, &bold}};
    Mark m = mark(ToolKind::Note, {{10, 10}, {12, 12}});
    m.text = "Xin chào thế giới rộng lớn \U0001F600";
    ContentOps ops;
    std::vector<std::string> names;
    write_mark_operators(ops, m, 1920, 1080, 1, state, names);
    const std::string out = encode_content(ops);
    // Each hex string opens with one "<", so more than one means more than one piece of text was
    // shown.
    EXPECT_GT(std::count(out.begin(), out.end(), '<'), 1) << out;  // wrapped into several lines
    const auto q = glyph_for_char(*font, U'?');
    EXPECT_TRUE(regular.contains(q));  // the character the font lacks
    EXPECT_TRUE(regular.contains(glyph_for_char(*font, U'ế')));
    EXPECT_TRUE(bold.empty());
    EXPECT_EQ(out.find("/F2"), std::string::npos);
}

// A missing or empty media box falls back to 612 × 792, and an empty crop box falls back to the
// media box. Otherwise the two are intersected, so a crop box of -50 to 400 on a 300 × 500 page
// gives 300 × 400. Without any overlap the larger lower corner (700, 800) and the smaller upper
// corner (612, 792) are put in order, which gives the box between them.
TEST(PdfContent, ThePageBoxShownIsTheCropBoxCutToTheMediaBoxInEitherCornerOrder) {
    using Box = std::optional<std::array<float, 4>>;
    struct Row {
        const char* name;
        Box media, crop, shown;
    };
    using B = std::array<float, 4>;
    const Row rows[] = {
        {"media box alone", B{0, 0, 612, 792}, {}, B{0, 0, 612, 792}},
        {"media box stored reversed", B{612, 792, 0, 0}, {}, B{0, 0, 612, 792}},
        {"crop box inside a moved media box", B{100, 200, 712, 992}, B{150, 260, 550, 900}, B{150, 260, 550, 900}},
        {"crop box stored reversed", B{0, 0, 612, 792}, B{500, 700, 100, 100}, B{100, 100, 500, 700}},
        {"crop box past the media box", B{0, 0, 300, 500}, B{-50, -50, 400, 400}, B{0, 0, 300, 400}},
        {"crop box alone", {}, B{400, 300, 20, 10}, B{20, 10, 400, 300}},
        {"neither", {}, {}, {}},
        {"empty media box", B{0, 0, 0, 0}, {}, B{0, 0, 612, 792}},
        {"empty media box, crop box inside Letter", B{5, 5, 5, 5}, B{10, 10, 110, 60}, B{10, 10, 110, 60}},
        {"empty crop box", B{0, 0, 300, 200}, B{10, 10, 10, 50}, B{0, 0, 300, 200}},
        {"crop box off the media box", B{0, 0, 612, 792}, B{700, 800, 900, 900}, B{612, 792, 700, 800}},
        {"media box thinner than a point", B{0, 0, 612, 0.5f}, {}, B{0, 0, 612, 0.5f}},
        {"a box holding NaN", B{0, 0, NAN, 792}, {}, B{0, 0, 612, 792}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(shown_page_box(r.media, r.crop), r.shown);
    }
}

// The angle is first brought into one turn and then rounded, with a tie going up: 45 becomes 90
// and 315 becomes 360, which is 0. For 2147483647 the remainder is 127, nearest to 90; -2147483648
// leaves 232, nearest to 270.
TEST(PdfContent, ARotateTurnsThePageToTheNearestQuarter) {
    const std::pair<long long, int> rows[] = {
        {0, 0},     {90, 90},   {180, 180}, {270, 270},        {360, 0},          {-90, 270},
        {450, 90},  {-450, 270}, {44, 0},   {45, 90},          {134, 90},         {135, 180},
        {315, 0},   {-45, 0},   {-46, 270}, {2147483647, 90},  {-2147483648, 270},
    };
    for (const auto& [rotate, shown] : rows) EXPECT_EQ(shown_rotation(rotate), shown) << rotate;
}
