#pragma once
// Every slide as one numbered image file in a folder: PNG "Slide 01.png" …
// for the image export, JPEG "01.jpg" … for a TV's USB stick. Each image is
// composed, encoded and written to a hidden part file one slide at a time (so
// memory holds one slide, not the whole deck); the final names appear only
// once every part is written, and the folder is synced after publishing.
#include "qm/core/model.hpp"
#include "qm/export/compositor.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::exporter {

class TextFonts;

// (done, total): total is twice the slide count; (2k − 1) after slide k is
// composed, 2k after its part file is written.
using ExportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The file name of image k (counted from 1): "Slide {:02}.png" or "{:02}.jpg".
std::string slide_image_name(std::uint64_t k, bool jpeg, bool tv_names);

inline constexpr std::uint8_t k_jpeg_quality = 92;

// Number of images written, or the first error: "mở {}: {}", a compose error
// ("render p{}: {}", "compose slide {}: Cannot allocate memory"), "tạo {}: {}",
// "png: {}" / "jpeg: {}", "ghi {}: {}", "rename {}: {}". Before the publish no
// final name is touched and every part file is removed on failure; a failed
// rename keeps the images already published and removes the remaining parts.
// `may_publish` is asked once every part is written, right before the first
// rename: false ends the export as stopped (empty: claim_publish).
std::expected<std::uint64_t, std::string> export_slide_images(const std::string& source_path,
                                                              const std::vector<core::Slide>& slides,
                                                              std::uint32_t width, std::uint32_t height,
                                                              TextFonts& fonts, const std::filesystem::path& folder,
                                                              bool jpeg, bool tv_names, const ExportProgress& progress,
                                                              const RegionReader& region_reader = {},
                                                              const std::function<bool()>& may_publish = {});

} // namespace qm::exporter
