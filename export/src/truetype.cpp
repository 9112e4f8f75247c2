/*
 * Reads the parts of a TrueType file needed to map characters to glyphs and to get their advance
 * widths. Parsing validates the tables and records byte offsets into the font data; the two
 * lookups then read through those offsets on each call. The font shares ownership of its bytes, so
 * the offsets stay usable as long as it lives.
 */
#include "qm/export/truetype.hpp"

#include <optional>

namespace qm::exporter {
namespace {

// Values are big-endian. Comparing the bytes left, rather than at + 2 with the size, cannot
// overflow for a huge offset.
std::optional<std::uint16_t> u16(const std::vector<std::uint8_t>& d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

std::optional<std::uint32_t> u32(const std::vector<std::uint8_t>& d, std::size_t at) {
    if (at > d.size() || d.size() - at < 4) return std::nullopt;
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           std::uint32_t{d[at + 3]};
}

std::unexpected<std::string> fail(const char* text) { return std::unexpected(std::string(text)); }

} // namespace

std::expected<TrueTypeFont, std::string> parse_truetype_font(std::shared_ptr<const std::vector<std::uint8_t>> data) {
    if (!data || data->size() < 12) return fail("TTF quá ngắn");
    const auto& d = *data;
    const std::size_t num_tables = *u16(d, 4);
    // A 12-byte header is followed by 16 bytes per table, so 10 tables need 172 bytes. This check
    // is what permits the unchecked dereferences in the loop.
    if (d.size() < 12 + 16 * num_tables) return fail("TTF bảng lỗi");
    // 0 can mean "not found" because the file header sits at offset 0. If a tag repeats, the last
    // record wins.
    std::size_t cmap = 0, head = 0, hhea = 0, hmtx = 0;
    for (std::size_t i = 0; i < num_tables; ++i) {
        const std::size_t rec = 12 + 16 * i;
        const std::uint32_t tag = *u32(d, rec);
        const std::size_t offset = *u32(d, rec + 8);
        if (tag == 0x636D6170) cmap = offset;       // cmap
        else if (tag == 0x68656164) head = offset;  // head
        else if (tag == 0x68686561) hhea = offset;  // hhea
        else if (tag == 0x686D7478) hmtx = offset;  // hmtx
    }
    if (!cmap || !head || !hhea || !hmtx) return fail("TTF thiếu cmap/head/hmtx/hhea");

    TrueTypeFont f;
    const auto upem = u16(d, head + 18);
    const auto hmetrics = u16(d, hhea + 34);
    if (!upem || !hmetrics) return fail("TTF bảng lỗi");
    f.units_per_em = *upem;
    f.metric_count = *hmetrics;
    f.metrics = hmtx;
    // Each full metric takes four bytes, the advance and the side bearing.
    if (hmtx > d.size() || (d.size() - hmtx) / 4 < f.metric_count) return fail("TTF bảng lỗi");

    const auto records = u16(d, cmap + 2);
    if (!records) return fail("TTF bảng lỗi");
    if (*records == 0) return fail("TTF không có cmap format 4 (phải là phông Unicode)");
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < *records && !chosen; ++i) {
        const std::size_t rec = cmap + 4 + 8 * i;
        const auto platform = u16(d, rec);
        const auto encoding = u16(d, rec + 2);
        const auto offset = u32(d, rec + 4);
        if (!platform || !encoding || !offset) return fail("TTF bảng lỗi");
        // Accepts the Unicode platform, or Windows with its Unicode BMP encoding. The first such
        // record whose subtable is format 4 wins; unsuitable ones are passed over without an
        // error.
        if (!(*platform == 0 || (*platform == 3 && *encoding == 1))) continue;
        const std::size_t sub = cmap + *offset;
        if (sub > d.size() || d.size() - sub < 14) continue;
        if (*u16(d, sub) == 4) chosen = sub;
    }
    if (!chosen) return fail("TTF không có cmap format 4 (phải là phông Unicode)");
    const std::size_t sub = *chosen;
    // The field holds twice the segment count; clearing the low bit keeps it even.
    const std::size_t seg_x2 = *u16(d, sub + 6) & ~std::size_t{1};
    if (d.size() < sub + 16 + 4 * seg_x2) return fail("cmap format 4 lỗi độ dài");
    f.subtable = sub;
    f.segment_count = static_cast<std::uint32_t>(seg_x2 / 2);
    // Four arrays of seg_x2 bytes follow the 14-byte header, with two bytes of padding after the
    // first. For 3 segments they begin at 14, 22, 28 and 34 from the subtable.
    f.end_codes = sub + 14;
    f.start_codes = sub + 16 + seg_x2;
    f.deltas = sub + 16 + 2 * seg_x2;
    f.range_offsets = sub + 16 + 3 * seg_x2;
    f.data = std::move(data);
    return f;
}

// Returns 0, the missing glyph, for anything not found. Format 4 holds only 16-bit characters.
std::uint16_t glyph_for_char(const TrueTypeFont& font, char32_t c) {
    if (c > 0xFFFF || !font.data) return 0;
    const auto& d = *font.data;
    for (std::uint32_t i = 0; i < font.segment_count; ++i) {
        const auto end = u16(d, font.end_codes + 2 * i);
        if (!end) return 0;
        // Segments are sorted by end code, so the first one ending at or after c is the only
        // candidate; if it starts after c, the character lies in a gap.
        if (*end < c) continue;
        const auto start = u16(d, font.start_codes + 2 * i);
        const auto delta = u16(d, font.deltas + 2 * i);
        const std::size_t range_at = font.range_offsets + 2 * i;
        const auto range = u16(d, range_at);
        if (!start || !delta || !range || c < *start) return 0;
        // The sum wraps at 65536, which is how negative deltas work: 65507 + 65 gives 36.
        if (*range == 0) return static_cast<std::uint16_t>(*delta + c);
        // The range offset counts from its own position in the file, hence range_at in the sum.
        const auto g = u16(d, range_at + *range + 2 * (c - *start));
        if (!g || *g == 0) return 0;
        return static_cast<std::uint16_t>(*delta + *g);
    }
    return 0;
}

std::uint16_t glyph_advance(const TrueTypeFont& font, std::uint16_t glyph) {
    if (!font.data) return 0;
    std::size_t entry;
    // Glyphs past the last full metric share its advance, as in monospaced fonts. With no metrics
    // at all, half an em is used.
    if (glyph < font.metric_count) entry = glyph;
    else if (font.metric_count == 0) return static_cast<std::uint16_t>(font.units_per_em / 2);
    else entry = font.metric_count - 1u;
    return u16(*font.data, font.metrics + 4 * entry).value_or(0);
}

} // namespace qm::exporter
