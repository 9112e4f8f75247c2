/*
 * Makes an opaque white RGBA bitmap of four bytes per pixel. The byte count is worked out in 64
 * bits and checked before allocating, and a failed allocation comes back as error text, not as an
 * exception.
 */
#include "qm/export/bitmap.hpp"

#include "qm/platform/memory.hpp"

#include <new>

namespace qm::exporter {

std::expected<SlideBitmap, std::string> make_white_bitmap(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (!platform::allocation_fits(bytes)) return std::unexpected(std::string(platform::k_out_of_memory_text));
    try {
        SlideBitmap b;
        b.pixels.assign(static_cast<size_t>(bytes), 255);
        b.width = width;
        b.height = height;
        return b;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(platform::k_out_of_memory_text));
    }
}

} // namespace qm::exporter
