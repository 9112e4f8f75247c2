/*
 * Checks the font fixture against a real font on disk: UTF-8 decoding, the error for a path that
 * cannot be opened, and the PDF objects built for embedding. In the last test order matters:
 * show() runs before make_font(), and the glyph it returned is then looked up in /ToUnicode and
 * /W.
 */
#include "qm/fixtures/pdf_builder.hpp"
#include "qm/fixtures/truetype_font.hpp"

#include <gtest/gtest.h>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace qm::fixtures;

namespace {
const std::filesystem::path regular_ttf =
    std::filesystem::path(QM_FONT_DIR) / "400Regular" / "BeVietnamPro_400Regular.ttf";

// Undoes the stream's filters, so callers compare decoded bytes; the explicit length keeps zero
// bytes in binary font data.
std::string stream_text(QPDFObjectHandle stream) {
    auto data = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}
} // namespace

TEST(Utf8, DecodesVietnameseAndReplacesMalformedBytes) {
    EXPECT_EQ(utf8_to_utf32("Nhà phố"), U"Nhà phố");
    // The literal is split because \xff would otherwise absorb the b as another hex digit.
    EXPECT_EQ(utf8_to_utf32("a\xff" "b"), U"a\uFFFD" "b");
    // Two bytes of a three-byte sequence give two replacements, one per byte.
    EXPECT_EQ(utf8_to_utf32("\xe1\xba"), U"\uFFFD\uFFFD"); // cut short
    EXPECT_EQ(utf8_to_utf32("\xf0\x9f\x98\x80"), U"\U0001F600");
}

TEST(TrueTypeFont, MissingFileIsAnError) {
    auto font = TrueTypeFont::load("/nonexistent/font.ttf");
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error(), "open /nonexistent/font.ttf: No such file or directory");
}

TEST(TrueTypeFont, EmbedsAsCidFontWithToUnicode) {
    auto font = TrueTypeFont::load(regular_ttf);
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_EQ(font->name(), "BeVietnamPro-Regular");
    EXPECT_GT(font->width("Nhà phố", 10), 20.0);
    EXPECT_DOUBLE_EQ(font->width("ab", 20), 2 * font->width("ab", 10));
    EXPECT_GT(font->ascent(10), 0);
    EXPECT_LT(font->descent(10), 0);

    auto hex = font->show("ệ");
    ASSERT_EQ(hex.size(), 6u); // one glyph: "<XXXX>"
    EXPECT_NE(hex, "<0000>");  // the font has the precomposed letter

    PdfBuilder builder;
    auto obj = font->make_font(builder.qpdf());
    EXPECT_EQ(obj.getKey("/Subtype").getName(), "/Type0");
    EXPECT_EQ(obj.getKey("/Encoding").getName(), "/Identity-H");
    auto cid = obj.getKey("/DescendantFonts").getArrayItem(0);
    EXPECT_EQ(cid.getKey("/Subtype").getName(), "/CIDFontType2");
    EXPECT_EQ(cid.getKey("/CIDToGIDMap").getName(), "/Identity");
    auto file = cid.getKey("/FontDescriptor").getKey("/FontFile2");
    // Equal sizes mean the font is embedded whole, not as a subset.
    EXPECT_EQ(stream_text(file).size(), static_cast<size_t>(std::filesystem::file_size(regular_ttf)));
    auto cmap = stream_text(obj.getKey("/ToUnicode"));
    EXPECT_NE(cmap.find(hex + " <1EC7>"), std::string::npos) << cmap; // U+1EC7 is ệ
    // The letters measured with width() above must not appear here, only the glyph passed to
    // show().
    EXPECT_EQ(cid.getKey("/W").getArrayNItems(), 2); // one glyph: gid [width]
}
