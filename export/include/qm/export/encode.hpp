#pragma once
// PNG and JPEG files of a composed slide.
#include "qm/export/bitmap.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qm::exporter {

// 8-bit RGBA PNG: IHDR, IDAT, IEND only; adaptive row filters (Sub, Up,
// Average, Paeth); the fastest deflate level. Errors: "png: {}".
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const SlideBitmap& bitmap);

// Baseline JFIF, three components sampled 1 × 1 (no chroma subsampling), the
// standard tables scaled by quality (0 counts as 1, above 100 as 100); alpha
// is dropped. Errors: "jpeg: {}".
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const SlideBitmap& bitmap, std::uint8_t quality);

} // namespace qm::exporter
