// Text widths in the built-in faces and the word wrap built on them.
#include "qm/editor/text_metrics.hpp"
#include "qm/export/embedded_fonts.hpp"
#include "qm/export/truetype.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace qm::editor;
namespace ex = qm::exporter;

// The width summed from the font's own hmtx table, read by the export
// module's TrueType reader rather than FreeType.
float hmtx_width(bool bold, std::u32string_view text, float px)
{
    const auto bytes = bold ? qm::fonts::be_vietnam_pro_bold() : qm::fonts::be_vietnam_pro_regular();
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const auto font = ex::parse_truetype_font(data);
    EXPECT_TRUE(font.has_value());
    if (!font)
        return -1;
    float sum = 0;
    for (const char32_t c : text) {
        const float adv = ex::glyph_advance(*font, ex::glyph_for_char(*font, c));
        sum += adv * px / static_cast<float>(font->units_per_em);
    }
    return sum;
}

TEST(TextMetrics, BothBuiltInFacesAreRead)
{
    ASSERT_NE(text_face(false), nullptr);
    ASSERT_NE(text_face(true), nullptr);
    EXPECT_NE(text_face(false), text_face(true));
    EXPECT_EQ(text_face(false), text_face(false));  // parsed once, kept
    EXPECT_EQ(text_face(false)->units_per_em(), 1000);
    EXPECT_EQ(text_face(true)->units_per_em(), 1000);
}

TEST(TextMetrics, WidthsAreTheSummedDesignAdvances)
{
    // Design advances of the regular face: "i" 264, "W" 1005, space 230 units
    // of 1000; bold: "i" 296, "W" 1057.
    struct Case {
        const char* utf8;
        std::u32string_view text;
        float px;
        bool bold;
    };
    const Case cases[] = {
        {"i", U"i", 1000, false},
        {"W", U"W", 100, false},
        {"W i", U"W i", 18, false},
        {"i", U"i", 1000, true},
        {"WW", U"WW", 10, true},
        {"Xin chào, Quillmere!", U"Xin chào, Quillmere!", 18, false},
        {"Xin chào, Quillmere!", U"Xin chào, Quillmere!", 18, true},
        {"Đường kẻ ✓ \xF0\x9F\x99\x82", U"Đường kẻ ✓ \U0001F642", 24.5f, false},  // missing glyphs take glyph 0
    };
    for (const Case& c : cases) {
        const float golden = hmtx_width(c.bold, c.text, c.px);
        EXPECT_EQ(measure_text_width(c.utf8, c.px, c.bold), golden) << c.utf8 << (c.bold ? " bold" : "");
    }
    EXPECT_EQ(measure_text_width("i", 1000, false), 264);
    EXPECT_EQ(measure_text_width("W", 100, false), 100.5f);
    EXPECT_EQ(measure_text_width(" ", 1000, false), 230);
    EXPECT_EQ(measure_text_width("i", 1000, true), 296);
    EXPECT_EQ(measure_text_width("W", 1000, true), 1057);
    EXPECT_EQ(measure_text_width("", 18, false), 0);
    EXPECT_EQ(measure_text_width("", 18, true), 0);
    // No kerning: a pair measures as its two letters.
    EXPECT_EQ(measure_text_width("AV", 1000, false),
              measure_text_width("A", 1000, false) + measure_text_width("V", 1000, false));
}

TEST(TextMetrics, AFaceThatCannotBeReadCountsCharacters)
{
    const std::vector<std::uint8_t> junk(4096, 0x5a);
    EXPECT_EQ(FaceMetrics::parse(junk), nullptr);
    EXPECT_EQ(FaceMetrics::parse({}), nullptr);
    const auto cut = qm::fonts::be_vietnam_pro_regular().first(64);
    EXPECT_EQ(FaceMetrics::parse(cut), nullptr);

    EXPECT_EQ(text_width_in(nullptr, "", 10), 0);
    EXPECT_FLOAT_EQ(text_width_in(nullptr, "abc", 10), 16.5f);
    EXPECT_FLOAT_EQ(text_width_in(nullptr, "chào", 20), 0.55f * 20 * 4);  // characters, not bytes
    EXPECT_FLOAT_EQ(text_width_in(nullptr, "a\xff", 10), 11);              // a stray byte is one
}

TEST(TextMetrics, ParsedOnceWhenFirstUsedFromTwoThreads)
{
    // The faces may be first used anywhere; both threads see the same result.
    float a = 0, b = 0;
    std::thread t1([&] { a = measure_text_width("Song song", 30, true); });
    std::thread t2([&] { b = measure_text_width("Song song", 30, true); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, hmtx_width(true, U"Song song", 30));
}

TEST(TextMetrics, WrapCounts)
{
    const auto w = [](const char* t) { return measure_text_width(t, 10, false); };
    struct Case {
        const char* text;
        float max;
        std::size_t lines;
    };
    const Case cases[] = {
        {"", 100, 1},
        {"", 0, 1},
        {"a\nb", 1e6f, 2},                      // two words split by a line feed, at any width
        {"a\nb", 0, 2},
        {"a\n", 1e6f, 2},                       // one word and a line feed
        {"\n\n", 100, 3},
        {"aa bb", w("aa bb"), 1},               // exactly the width fits
        {"aa bb", w("aa bb") - 0.01f, 2},       // the first fits, the first, a space and the second do not
        {"averyveryverylongword", w("a"), 1},  // never broken
        {"aa bb cc", w("aa"), 3},
        {"   a", w("a"), 1},                    // leading spaces do not count
        {"a\r b", w("a\r b"), 1},               // a carriage return is a character
        {"Xin chào bạn", w("Xin chào"), 2},
    };
    for (const Case& k : cases)
        EXPECT_EQ(wrap_text_lines(k.text, 10, false, k.max), k.lines) << k.text << " at " << k.max;
    // The bold face is measured in bold.
    const float bold_ab = measure_text_width("aa bb", 10, true);
    EXPECT_GT(bold_ab, w("aa bb"));
    EXPECT_EQ(wrap_text_lines("aa bb", 10, true, w("aa bb")), 2);
    EXPECT_EQ(wrap_text_lines("aa bb", 10, true, bold_ab), 1);
}

} // namespace
