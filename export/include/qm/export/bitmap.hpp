#pragma once
// One composed slide: RGBA pixels, 8 bits per channel, rows top to bottom
// without padding, alpha 255 everywhere.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qm::exporter {

struct SlideBitmap {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// An opaque white bitmap of exactly width × height. Large buffers are checked
// against the memory still available first, so a slide too big for the
// machine fails with "Cannot allocate memory" instead of waking the kernel's
// out-of-memory killer; a failed allocation gives the same text.
std::expected<SlideBitmap, std::string> make_white_bitmap(std::uint32_t width, std::uint32_t height);

} // namespace qm::exporter
