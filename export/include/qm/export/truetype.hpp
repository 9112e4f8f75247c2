#pragma once
// A small TrueType reader for the vector PDF's embedded fonts: the table
// directory, the em size, horizontal metrics and the Unicode character map
// (format 4). It keeps offsets into the shared font bytes; every value it
// reads is checked against the end of the file first.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm::exporter {

struct TrueTypeFont {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::size_t subtable = 0;
    std::uint32_t segment_count = 0;
    std::size_t end_codes = 0;
    std::size_t start_codes = 0;
    std::size_t deltas = 0;
    std::size_t range_offsets = 0;
    std::size_t metrics = 0;
    std::uint16_t metric_count = 0;
    std::uint16_t units_per_em = 0;
};

// Errors: "TTF quá ngắn", "TTF bảng lỗi" (also for any table offset whose
// values lie past the end), "TTF thiếu cmap/head/hmtx/hhea",
// "TTF không có cmap format 4 (phải là phông Unicode)", "cmap format 4 lỗi độ dài".
std::expected<TrueTypeFont, std::string> parse_truetype_font(std::shared_ptr<const std::vector<std::uint8_t>> data);

// Glyph id of a code point; 0 when the font has none.
std::uint16_t glyph_for_char(const TrueTypeFont& font, char32_t c);
// Advance width in font units.
std::uint16_t glyph_advance(const TrueTypeFont& font, std::uint16_t glyph);

} // namespace qm::exporter
