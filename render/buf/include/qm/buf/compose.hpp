#pragma once
// Images of other sizes from the tiles of one level: a crop of the page at an
// exact size, or the whole page fitted into a box. Separable tent filter,
// decoded and resampled in bands of at most 1024 source rows so memory stays
// bounded however large the level is.
#include "qm/buf/reader.hpp"
#include "qm/render/messages.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qm::buf {

// The plan of one axis: target pixel i uses weights[offsets[i] .. offsets[i+1])
// on source pixels starts[i], starts[i] + 1, ...
struct ResampleWeights {
    std::vector<std::size_t> starts;
    std::vector<std::size_t> offsets;
    std::vector<float> weights;
    bool identity = false;
};

// n target pixels over the source interval [start, start + extent) of a span of
// src_len pixels: a plain copy when that is one, else a tent of support
// max(scale, 1) whose taps outside the span fold onto its edge pixels.
ResampleWeights resample_weights(std::uint64_t src_len, double start, double extent, std::uint64_t n);

// Runs `op(row index, row bytes)` on every row of `buffer` (rows of `row_len`
// bytes), in consecutive chunks, one thread per chunk, at most `threads`.
// Each thread first takes the buffer thread priority.
void run_row_chunks(unsigned threads, std::span<std::uint8_t> buffer, std::size_t row_len,
                    const std::function<void(std::size_t, std::span<std::uint8_t>)>& op,
                    const BufferThreadSettings& settings);

// Source rows a band may hold.
inline constexpr std::size_t k_band_source_rows = 1024;

// The crop (x0, y0)-(x1, y1), page fractions clamped to [0, 1], at exactly
// width x height (each axis scaled on its own). Absent for an empty crop, a
// tile that does not decode, or memory that cannot be had.
std::optional<std::vector<std::uint8_t>> compose_region_from_tiles(const TileFileHeader& header,
                                                                   std::span<const std::uint8_t> file_bytes, double x0,
                                                                   double y0, double x1, double y1,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   const BufferThreadSettings& settings);
std::optional<std::vector<std::uint8_t>> compose_region_from_tiles(const TileFileHeader& header,
                                                                   std::span<const std::uint8_t> file_bytes, double x0,
                                                                   double y0, double x1, double y1,
                                                                   std::uint32_t width, std::uint32_t height);

// The whole page scaled uniformly to fit box_width x box_height; the level
// image itself when it fits exactly.
std::optional<render::PageImage> compose_page_to_fit(const TileFileHeader& header,
                                                     std::span<const std::uint8_t> file_bytes,
                                                     std::uint32_t box_width, std::uint32_t box_height,
                                                     const BufferThreadSettings& settings);
std::optional<render::PageImage> compose_page_to_fit(const TileFileHeader& header,
                                                     std::span<const std::uint8_t> file_bytes,
                                                     std::uint32_t box_width, std::uint32_t box_height);

// Where the rows of a banded composition go: the first and last target row of
// each band, for a vertical plan (exposed for tests).
std::vector<std::pair<std::size_t, std::size_t>> compose_bands(const ResampleWeights& vertical);

} // namespace qm::buf
