#pragma once
// The bytes a thumbnail worker hands back: records on its standard output
// (pipe mode) and "p{page}.bin" result files (file mode).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::thumbs {

// Largest width and height a reader accepts: a thumbnail 200 px wide is never
// taller than this unless its page is absurdly thin.
inline constexpr std::uint32_t k_max_thumb_side = 4096;
inline constexpr std::size_t k_record_header_size = 12;

// Record: u32 page, u32 width, u32 height (little-endian), then the pixels.
std::vector<std::byte> encode_record(std::uint32_t page, std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> pixels);
// Twelve bytes of 0xFF: the worker was asked for a page past the end.
std::array<std::byte, k_record_header_size> end_marker();

struct RecordHeader {
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width × height × 4, computed without overflow (both are at most 4096).
    std::size_t pixel_bytes() const { return std::size_t{width} * height * 4; }
};

// A header a reader goes on with; nothing for the end marker and for any size
// outside 1..4096 (both end the stream).
std::optional<RecordHeader> decode_record_header(std::span<const std::byte, k_record_header_size> bytes);

// Result file: u32 width, u32 height, then the pixels.
std::vector<std::byte> encode_result_file(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> pixels);

struct ResultFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};
// Accepts sizes 1..4096 and exactly the length the header implies.
std::optional<ResultFile> decode_result_file(std::span<const std::byte> bytes);

} // namespace qm::thumbs
