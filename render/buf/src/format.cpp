/*
 * Lays out the two kinds of file the buffer uses and computes the sizes and names that go with
 * them. A tile file holds a header, an index with one entry per tile, then the tile payloads in
 * the same order; a region file holds its width and height and then rows of 4-byte pixels without
 * padding. The size functions both allocate the output and place or check its contents, so they
 * must change together with the writers. Numbers are written and read byte by byte in
 * little-endian order, whatever the host uses.
 */
#include "qm/buf/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qm::buf {

namespace {

// Little-endian writes at a cursor into a buffer sized beforehand.
struct Writer {
    // Moves forward with each write and is not checked against the end, so the buffer must already
    // have the exact total size.
    std::uint8_t* at;
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void bytes(const void* p, std::size_t n) {
        // An empty vector may hand over a null pointer, which memcpy must not receive even for
        // zero bytes.
        if (n) std::memcpy(at, p, n);
        at += n;
    }
};

// Rounded half away from zero and saturated into u32; NaN and negatives give 0.
std::uint32_t saturate_u32(float v) {
    // Written as a negation so that NaN, for which every comparison is false, also ends here.
    if (!(v > 0.0f)) return 0;
    float r = std::round(v);
    // The nearest float to 4294967295 is 4294967296, which does not fit in 32 bits; the cast below
    // would be undefined for it.
    if (r >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

} // namespace

// Rounds up, so one pixel more than a full tile needs a second tile, and 0 pixels need none. The
// sum is done in 64 bits because it could wrap for a width near the 32-bit limit.
std::uint32_t tiles_for(std::uint32_t pixels) {
    return static_cast<std::uint32_t>((std::uint64_t{pixels} + k_tile_side - 1) / k_tile_side);
}

// Tiles are numbered row by row: on a page 2.5 tile sides wide there are 3 across, so index 4 is
// column 1, row 1. At least one column is assumed to avoid dividing by zero, and a tile outside
// the page gets a zero width or height.
TileRect tile_rect(std::uint32_t width, std::uint32_t height, std::uint32_t index) {
    const std::uint32_t across = std::max<std::uint32_t>(1, tiles_for(width));
    TileRect r;
    r.x = (index % across) * k_tile_side;
    r.y = (index / across) * k_tile_side;
    r.width = r.x < width ? std::min(k_tile_side, width - r.x) : 0;
    r.height = r.y < height ? std::min(k_tile_side, height - r.y) : 0;
    return r;
}

// Pixels per point, limited so that the long side does not pass 7680 and the scale does not pass
// 3.2222223. A side of 4000 pt gives 7680 / 4000 = 1.92 at level 1, and 1.92 * 8 / 15 = 1.024, or
// 4096 pixels, at any other level.
float level_scale(float page_width_pt, float page_height_pt, std::uint8_t level) {
    float long_side;
    // std::max with a NaN depends on the order of its arguments, so a NaN side is set aside
    // explicitly.
    if (std::isnan(page_width_pt)) long_side = page_height_pt;
    else if (std::isnan(page_height_pt)) long_side = page_width_pt;
    else long_side = std::max(page_width_pt, page_height_pt);
    if (!(long_side >= 1.0f)) long_side = 1.0f; // also a NaN on both sides
    float scale = std::min(7680.0f / long_side, 3.2222223f);
    if (level != 1) scale = scale * 8.0f / 15.0f;
    return scale;
}

LevelSize level_size(float page_width_pt, float page_height_pt, std::uint8_t level) {
    const float scale = level_scale(page_width_pt, page_height_pt, level);
    auto side = [&](float pt) {
        const std::uint32_t px = saturate_u32(pt * scale);
        // Even a zero or NaN side becomes 1 pixel, so a level is never empty.
        return std::clamp<std::uint32_t>(px, 1, k_max_level_side);
    };
    return {side(page_width_pt), side(page_height_pt)};
}

// Page 7 at level 1 gives "p00007_1.tw". The manager finds finished files by building this same
// name.
std::string tile_file_name(std::uint32_t page, std::uint8_t level) { return fmt::format("p{:05}_{}.tw", page, level); }

std::string region_file_name(std::uint64_t seq) { return fmt::format("r{}.raw", seq); }

std::uint64_t tile_index_end(std::uint32_t tile_count) {
    return k_tile_header_size + std::uint64_t{k_tile_entry_size} * tile_count;
}

// The header stores the grid but no tile count, so file.tiles must fill that grid row by row.
// Offsets count from the start of the file: with payloads of 100 and 50 bytes the first starts at
// the end of the index, the second 100 bytes later.
std::vector<std::uint8_t> assemble_tile_file(const TileFile& file) {
    const auto n = static_cast<std::uint32_t>(file.tiles.size());
    std::uint64_t total = tile_index_end(n);
    for (const auto& t : file.tiles) total += t.bytes.size();
    std::vector<std::uint8_t> out(total, 0);
    Writer w{out.data()};
    w.bytes(k_tile_magic, 4);
    w.u32(file.width);
    w.u32(file.height);
    w.u32(tiles_for(file.width));
    w.u32(tiles_for(file.height));
    w.f32(file.page_width_pt);
    w.f32(file.page_height_pt);
    std::uint64_t offset = tile_index_end(n);
    for (const auto& t : file.tiles) {
        w.u64(offset);
        w.u32(static_cast<std::uint32_t>(t.bytes.size()));
        w.u32(static_cast<std::uint8_t>(t.kind)); // the kind, then three zero bytes
        offset += t.bytes.size();
    }
    for (const auto& t : file.tiles) w.bytes(t.bytes.data(), t.bytes.size());
    return out;
}

std::uint64_t region_file_size(std::uint32_t width, std::uint32_t height) {
    return k_region_header_size + std::uint64_t{width} * height * 4;
}

std::vector<std::uint8_t> assemble_region_file(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels,
                                               std::size_t stride) {
    std::vector<std::uint8_t> out(region_file_size(width, height));
    Writer w{out.data()};
    w.u32(width);
    w.u32(height);
    const std::size_t row = std::size_t{width} * 4;
    // Copies only the visible part of each row, so source padding beyond width * 4 does not reach
    // the file.
    for (std::uint32_t y = 0; y < height; ++y) w.bytes(pixels + std::size_t{y} * stride, row);
    return out;
}

// Accepts the file only if it has the expected dimensions and exactly the length they imply, which
// rules out a half-written one. The returned pixels are a view into bytes, which must outlive
// them.
std::optional<RegionPixels> parse_region_file(std::span<const std::uint8_t> bytes, std::uint32_t expected_width,
                                              std::uint32_t expected_height) {
    if (bytes.size() < k_region_header_size) return std::nullopt;
    const std::uint32_t w = read_u32le(bytes.data());
    const std::uint32_t h = read_u32le(bytes.data() + 4);
    if (w != expected_width || h != expected_height || w == 0 || h == 0) return std::nullopt;
    if (bytes.size() != region_file_size(w, h)) return std::nullopt;
    return RegionPixels{w, h, bytes.subspan(k_region_header_size)};
}

std::uint32_t read_u32le(const std::uint8_t* p) {
    // Each byte is widened before shifting; as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint64_t read_u64le(const std::uint8_t* p) { return std::uint64_t{read_u32le(p)} | std::uint64_t{read_u32le(p + 4)} << 32; }
float read_f32le(const std::uint8_t* p) { return std::bit_cast<float>(read_u32le(p)); }

} // namespace qm::buf
