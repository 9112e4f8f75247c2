#pragma once
// The page buffer's files: a tile file holds one page at one level as
// independently decodable 512 x 512 WebP tiles; a region file holds raw pixels.
// All numbers little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::buf {

inline constexpr std::uint32_t k_tile_side = 512;
inline constexpr std::size_t k_tile_header_size = 28;
inline constexpr std::size_t k_tile_entry_size = 16;
inline constexpr char k_tile_magic[4] = {'T', 'W', 'B', '1'};
// A level's long side never passes this.
inline constexpr std::uint32_t k_max_level_side = 7680;
// Readers refuse files wider or taller than this and payloads larger than the
// next limit, so a hostile header can ask neither for a huge buffer nor a
// wrapped tile count.
inline constexpr std::uint32_t k_max_tile_file_side = 8192;
inline constexpr std::uint32_t k_max_payload_bytes = 4u << 20;
// Regions are 1 to 8192 pixels each way.
inline constexpr std::uint32_t k_max_region_side = 8192;
inline constexpr std::size_t k_region_header_size = 8;

enum class TileKind : std::uint8_t { lossless_webp = 0, lossy_webp = 1 };

struct TileIndexEntry {
    std::uint64_t offset = 0; // from the start of the file
    std::uint32_t length = 0;
    std::uint8_t kind = 0;    // a TileKind as stored; readers decide nothing by it
    friend bool operator==(const TileIndexEntry&, const TileIndexEntry&) = default;
};

struct TilePayload {
    TileKind kind = TileKind::lossless_webp;
    std::vector<std::uint8_t> bytes; // a complete WebP file
};

// The content of one tile file before it is assembled.
struct TileFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float page_width_pt = 0;
    float page_height_pt = 0;
    std::vector<TilePayload> tiles; // row-major, top row first
};

// ceil(pixels / 512).
std::uint32_t tiles_for(std::uint32_t pixels);

// The tile at index i of an image of `width` x `height`: its pixel rectangle.
struct TileRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const TileRect&, const TileRect&) = default;
};
TileRect tile_rect(std::uint32_t width, std::uint32_t height, std::uint32_t index);

// Pixels per point of a level, in single precision: level 1 fits the long side
// (at least 1 pt; a NaN side counts as the other) into 7680 px at no more than
// 3.2222223 px/pt; any other level is 8/15 of that.
float level_scale(float page_width_pt, float page_height_pt, std::uint8_t level);

struct LevelSize {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    friend bool operator==(const LevelSize&, const LevelSize&) = default;
};
// The pixel size of a page at a level: each side rounded half away from zero,
// saturated, at least 1 and never past 7680.
LevelSize level_size(float page_width_pt, float page_height_pt, std::uint8_t level);

// "p{page:05}_{level}.tw" and "r{seq}.raw".
std::string tile_file_name(std::uint32_t page, std::uint8_t level);
std::string region_file_name(std::uint64_t seq);

// Bytes of the header and index: 28 + 16 n.
std::uint64_t tile_index_end(std::uint32_t tile_count);

// The whole tile file: header, index, payloads back to back.
std::vector<std::uint8_t> assemble_tile_file(const TileFile& file);

// The size of a region file of w x h pixels: 8 + w h 4.
std::uint64_t region_file_size(std::uint32_t width, std::uint32_t height);

// A region file from `height` rows of `width` x 4 bytes taken `stride` bytes apart.
std::vector<std::uint8_t> assemble_region_file(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels,
                                               std::size_t stride);

// A region file's content, when its length is exactly what its header says
// and its size is the one expected.
struct RegionPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;
};
std::optional<RegionPixels> parse_region_file(std::span<const std::uint8_t> bytes, std::uint32_t expected_width,
                                              std::uint32_t expected_height);

// Little-endian helpers.
std::uint32_t read_u32le(const std::uint8_t* p);
std::uint64_t read_u64le(const std::uint8_t* p);
float read_f32le(const std::uint8_t* p);

} // namespace qm::buf
