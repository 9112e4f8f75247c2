#pragma once
// Small TrueType files made in the tests: the four tables the export reads
// (cmap with a format 4 subtable, head, hhea, hmtx) and nothing else, so glyph
// ids, advances and the em size are whatever a case needs.
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace qm::exporter::testing_support {

using FaceBytes = std::vector<std::uint8_t>;

// One cmap segment: start..end mapped by delta, or through `glyphs` (one per
// code point) when that list is not empty.
struct FaceSegment {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::uint16_t delta = 0;
    std::vector<std::uint16_t> glyphs;
};

struct FaceSpec {
    std::uint16_t units_per_em = 2048;
    std::vector<std::uint16_t> advances;  // hmtx, numberOfHMetrics = its size
    std::vector<FaceSegment> segments;    // the closing 0xFFFF segment is added
    bool format12_first = false;          // a platform 3/10 record to a format 12 table before ours
    bool odd_seg_count = false;           // segCountX2 with its lowest bit set
};

// A segment mapping the one code point c to glyph g.
inline FaceSegment maps(std::uint16_t c, std::uint16_t g)
{
    return {c, c, static_cast<std::uint16_t>(g - c), {}};
}

namespace face_detail {

inline void add16(FaceBytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

inline void put16(FaceBytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

inline void put32(FaceBytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

} // namespace face_detail

inline FaceBytes make_face(const FaceSpec& spec)
{
    using namespace face_detail;
    std::vector<FaceSegment> segs = spec.segments;
    segs.push_back({0xFFFF, 0xFFFF, 1, {}});
    const std::size_t n = segs.size();

    FaceBytes cmap;
    add16(cmap, 0);
    add16(cmap, spec.format12_first ? 2 : 1);
    const std::size_t records_end = 4 + 8 * (spec.format12_first ? 2 : 1);
    const std::size_t format12_at = records_end;
    const std::size_t format4_at = spec.format12_first ? format12_at + 16 : records_end;
    if (spec.format12_first)
        add16(cmap, 3), add16(cmap, 10), add16(cmap, 0), add16(cmap, std::uint32_t(format12_at));
    add16(cmap, 0), add16(cmap, 3), add16(cmap, 0), add16(cmap, std::uint32_t(format4_at));
    if (spec.format12_first) {
        add16(cmap, 12);  // a format 12 header, never read further
        cmap.resize(format4_at, 0);
    }
    add16(cmap, 4), add16(cmap, 0), add16(cmap, 0), add16(cmap, std::uint32_t(2 * n + (spec.odd_seg_count ? 1 : 0)));
    add16(cmap, 0), add16(cmap, 0), add16(cmap, 0);
    for (const auto& s : segs) add16(cmap, s.end);
    add16(cmap, 0);  // reserved pad
    for (const auto& s : segs) add16(cmap, s.start);
    for (const auto& s : segs) add16(cmap, s.delta);
    const std::size_t ranges_at = cmap.size();
    std::size_t glyph_array_at = ranges_at + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        if (segs[i].glyphs.empty()) {
            add16(cmap, 0);
            continue;
        }
        add16(cmap, std::uint32_t(glyph_array_at - (ranges_at + 2 * i)));
        glyph_array_at += 2 * segs[i].glyphs.size();
    }
    for (const auto& s : segs)
        for (auto g : s.glyphs) add16(cmap, g);

    FaceBytes head(54, 0);
    put16(head, 18, spec.units_per_em);
    FaceBytes hhea(36, 0);
    put16(hhea, 34, std::uint32_t(spec.advances.size()));
    FaceBytes hmtx;
    for (auto a : spec.advances) add16(hmtx, a), add16(hmtx, 0);

    const std::pair<const char*, const FaceBytes*> tables[] = {
        {"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx}};
    FaceBytes out(12 + 16 * std::size(tables), 0);
    put16(out, 4, std::uint32_t(std::size(tables)));
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        std::memcpy(out.data() + 12 + 16 * i, tables[i].first, 4);
        put32(out, 12 + 16 * i + 8, std::uint32_t(out.size()));
        put32(out, 12 + 16 * i + 12, std::uint32_t(tables[i].second->size()));
        out.insert(out.end(), tables[i].second->begin(), tables[i].second->end());
    }
    return out;
}

inline std::shared_ptr<const FaceBytes> shared_face(const FaceSpec& spec)
{
    return std::make_shared<const FaceBytes>(make_face(spec));
}

} // namespace qm::exporter::testing_support
