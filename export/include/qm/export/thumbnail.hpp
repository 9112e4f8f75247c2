#pragma once
// The project file's thumbnail: slide 0 composed at 320 × 180, as PNG bytes.
#include "qm/core/model.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qm::exporter {

inline constexpr std::uint32_t k_thumbnail_width = 320;
inline constexpr std::uint32_t k_thumbnail_height = 180;

// Loads the text faces, composes slide 0 under the engine lock and encodes it.
// Errors are the font, compose and encoder texts.
std::expected<std::vector<std::uint8_t>, std::string> project_thumbnail_png(const std::string& pdf_path,
                                                                            const std::vector<core::Slide>& slides);

} // namespace qm::exporter
