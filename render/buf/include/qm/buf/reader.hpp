#pragma once
// Reading tile files in the application process: the header and index, and
// the tiles under a pixel rectangle decoded on a few threads. No engine.
#include "qm/buf/format.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qm::platform {
class Config;
}

namespace qm::buf {

struct TileFileHeader {
    std::vector<TileIndexEntry> index; // entry i: tile (i mod tiles_across, i div tiles_across)
    std::filesystem::path path;
    std::uint64_t file_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tiles_across = 0;
    std::uint32_t tiles_down = 0;
    float page_width_pt = 0;
    float page_height_pt = 0;
};

// Opens and checks a tile file, reading only its header and index. Absent when
// the file is missing, unreadable, or not exactly a tile file: wrong magic, a
// side of 0 or over 8192, tile counts that do not match, a payload empty, over
// 4 MiB or past the end, or a length other than 28 + 16 n + the payloads.
std::optional<TileFileHeader> read_tile_file_header(const std::filesystem::path& path);
// The same checks over a file's bytes (at least its header and index) and its size.
std::optional<TileFileHeader> parse_tile_file_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size);

// The thread settings of the page buffer in the application process.
struct BufferThreadSettings {
    std::optional<std::uint32_t> decode_threads; // QM_BUF_DEC_THREADS, when it parses
    std::optional<std::int32_t> priority;        // QM_BUF_TPRIO, when it parses
};
BufferThreadSettings buffer_thread_settings(const platform::Config& cfg);

// Decode threads for `jobs` tiles: the setting (0 included), else half the
// processors within 1..4 (2 when unknown); never more than the jobs, at least 1.
unsigned decode_thread_count(const BufferThreadSettings& settings, std::size_t jobs, unsigned processors);

// The nice value a priority level stands for: idle (-15) 19, lowest (-2) 15,
// below normal (-1, and unset) 10, above normal (1) -5, highest (2) -10, time
// critical (15) -20. Nothing for normal (0) and for any other value: the
// thread keeps its priority.
std::optional<int> buffer_thread_nice(std::optional<std::int32_t> priority);

// Applies the rule to the calling thread (a refusal by the system is ignored).
void set_buffer_thread_priority(const BufferThreadSettings& settings);
// With the settings of the process's configuration record.
void set_buffer_thread_priority();

// The RGBA pixels of [x0, x1) x [y0, y1) of the page image, x1 and y1 clamped to
// its size, decoded from `file_bytes` (the whole file). Absent when the
// rectangle is empty, memory for it cannot be had, or any tile it touches does
// not decode to exactly its tile's size.
std::optional<std::vector<std::uint8_t>> decode_tile_rect(const TileFileHeader& header,
                                                          std::span<const std::uint8_t> file_bytes, std::uint32_t x0,
                                                          std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                                                          const BufferThreadSettings& settings);
std::optional<std::vector<std::uint8_t>> decode_tile_rect(const TileFileHeader& header,
                                                          std::span<const std::uint8_t> file_bytes, std::uint32_t x0,
                                                          std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);

} // namespace qm::buf
