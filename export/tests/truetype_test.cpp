/*
 * Checks the TrueType parser and its glyph and advance lookups against two kinds of face: the
 * built-in regular one, whole or damaged in one place, and a small one built to a known layout.
 * The helpers edit big-endian fields in a private copy of the bytes, and record_of finds the
 * directory record whose offset an edit overwrites. parse then hands the bytes over in shared
 * ownership. Damaged copies must give an exact error text; sound faces are asked for glyphs and
 * widths.
 */
#include "qm/export/truetype.hpp"

#include "qm/export/embedded_fonts.hpp"
#include "test_face.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace qm::exporter;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian, as font tables are; bits of v above the low 16 are dropped. Nothing checks the
// range, so at + 1 must lie inside b.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

Bytes regular() {
    auto s = qm::fonts::be_vietnam_pro_regular();
    return Bytes(s.begin(), s.end());
}

// Offset of the directory record of a table.
std::size_t record_of(const Bytes& b, const char* tag) {
    // The table count is at byte 4, and 16-byte records follow the 12-byte header: tag, checksum,
    // offset, length. Writing at a record's start + 8 therefore moves the table's offset and
    // leaves its data alone.
    const std::size_t n = (std::size_t(b[4]) << 8) | b[5];
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(b.data() + 12 + 16 * i, tag, 4) == 0) return 12 + 16 * i;
    // Records start at byte 12, so 0 can stand for a tag that was not found.
    return 0;
}

std::expected<TrueTypeFont, std::string> parse(Bytes b) {
    return parse_truetype_font(std::make_shared<const Bytes>(std::move(b)));
}

// Four tables: a cmap with a format 12 record first, then a format 4 subtable
// with a delta segment for 'A'..'C' (glyphs 1..3), a range-offset segment for
// 'x'..'y' (glyphs 7 and none) and the closing 0xFFFF segment.
Bytes tiny_font(std::uint16_t units_per_em, std::uint16_t metric_count) {
    testing_support::FaceSpec spec;
    spec.units_per_em = units_per_em;
    for (std::uint16_t i = 0; i < metric_count; ++i) spec.advances.push_back(std::uint16_t(100 * (i + 1)));
    // The delta is added modulo 65536: 1 - 65 is stored as 65472, and 65 + 65472 = 65537 wraps to
    // glyph 1. The second segment reads its glyphs from the list instead, where 0 for 'y' means
    // the character is missing although its segment covers it.
    spec.segments = {{'A', 'C', std::uint16_t(1 - 'A'), {}}, {'x', 'y', 0, {7, 0}}};
    spec.format12_first = true;
    spec.odd_seg_count = true;
    return testing_support::make_face(spec);
}

} // namespace

TEST(TrueType, TheBuiltInFaceMapsVietnameseAndMeasuresIt) {
    auto font = parse(regular());
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_EQ(font->units_per_em, 1000);
    for (char32_t c : {U'A', U'ệ', U'đ', U'Ư', U' ', U'?'}) EXPECT_NE(glyph_for_char(*font, c), 0) << uint32_t(c);
    // This character lies above U+FFFF, out of reach of the 16-bit codes of format 4.
    EXPECT_EQ(glyph_for_char(*font, U'\U0001F600'), 0);
    EXPECT_EQ(glyph_for_char(*font, 0xFFFF), 0);
    EXPECT_GT(glyph_advance(*font, glyph_for_char(*font, U'W')), glyph_advance(*font, glyph_for_char(*font, U'i')));
}

TEST(TrueType, DamagedCopiesOfTheBuiltInFaceAreRefused) {
    struct Row {
        const char* name;
        void (*edit)(Bytes&);
        const char* error;
    };
    const Row rows[] = {
        {"11 bytes", [](Bytes& b) { b.resize(11); }, "TTF quá ngắn"},
        {"a directory past the end", [](Bytes& b) { put16(b, 4, 0xFFFF); }, "TTF bảng lỗi"},
        {"no cmap", [](Bytes& b) { b[record_of(b, "cmap")] = 'x'; }, "TTF thiếu cmap/head/hmtx/hhea"},
        {"head at offset 0", [](Bytes& b) { put32(b, record_of(b, "head") + 8, 0); }, "TTF thiếu cmap/head/hmtx/hhea"},
        {"no Unicode record",
         [](Bytes& b) {
             const std::size_t cmap = get32(b, record_of(b, "cmap") + 8);
             const std::size_t n = (std::size_t(b[cmap + 2]) << 8) | b[cmap + 3];
             for (std::size_t i = 0; i < n; ++i) put16(b, cmap + 4 + 8 * i, 1);  // Macintosh only
         },
         "TTF không có cmap format 4 (phải là phông Unicode)"},
        {"segments past the end",
         [](Bytes& b) {
             const std::size_t cmap = get32(b, record_of(b, "cmap") + 8);
             const std::size_t n = (std::size_t(b[cmap + 2]) << 8) | b[cmap + 3];
             for (std::size_t i = 0; i < n; ++i) {
                 const std::size_t sub = cmap + get32(b, cmap + 4 + 8 * i + 4);
                 // The segment count is stored doubled at byte 6 of the subtable. 0xFFFE claims
                 // 32767 segments, whose four arrays of two bytes each would take 262136 bytes,
                 // more than the subtable's 16-bit length can state.
                 if (sub + 8 <= b.size() && ((b[sub] << 8) | b[sub + 1]) == 4) put16(b, sub + 6, 0xFFFE);
             }
         },
         "cmap format 4 lỗi độ dài"},
        {"head past the end", [](Bytes& b) { put32(b, record_of(b, "head") + 8, std::uint32_t(b.size()) + 100); },
         "TTF bảng lỗi"},
        {"hhea at the last byte", [](Bytes& b) { put32(b, record_of(b, "hhea") + 8, std::uint32_t(b.size()) - 1); },
         "TTF bảng lỗi"},
        {"hmtx past the end", [](Bytes& b) { put32(b, record_of(b, "hmtx") + 8, 0xFFFFFFF0u); }, "TTF bảng lỗi"},
        {"cmap past the end", [](Bytes& b) { put32(b, record_of(b, "cmap") + 8, 0xFFFFFFF0u); }, "TTF bảng lỗi"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row damages a fresh copy, so the edits never add up.
        Bytes b = regular();
        r.edit(b);
        auto font = parse(std::move(b));
        ASSERT_FALSE(font.has_value());
        EXPECT_EQ(font.error(), r.error);
    }
}

TEST(TrueType, LookupsFollowTheSegments) {
    auto font = parse(tiny_font(2048, 2));
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_EQ(font->segment_count, 3u);  // the low bit of segCountX2 is cleared
    struct Row {
        char32_t c;
        std::uint16_t glyph;
    };
    for (const Row r : {Row{'A', 1}, Row{'C', 3}, Row{'@', 0}, Row{'D', 0}, Row{'x', 7}, Row{'y', 0},
                        Row{0xFFFF, 0}, Row{0x10000, 0}})
        EXPECT_EQ(glyph_for_char(*font, r.c), r.glyph) << uint32_t(r.c);
    EXPECT_EQ(font->units_per_em, 2048);
    EXPECT_EQ(glyph_advance(*font, 0), 100);
    EXPECT_EQ(glyph_advance(*font, 1), 200);
    EXPECT_EQ(glyph_advance(*font, 9), 200);  // past the metrics: the last entry
    auto no_metrics = parse(tiny_font(2048, 0));
    ASSERT_TRUE(no_metrics.has_value());
    // With no metrics at all the advance is half the em: 2048 / 2 = 1024.
    EXPECT_EQ(glyph_advance(*no_metrics, 5), 1024);
}
