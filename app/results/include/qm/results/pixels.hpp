#pragma once
// Rendered pixels as a displayable image without a copy.
#include <QImage>

#include <cstdint>
#include <vector>

namespace qm::results {

// Takes over an RGBA8 buffer (straight alpha, rows from the top, no padding);
// the image frees it when its last copy goes. A null image when the buffer is
// shorter than width × height × 4 bytes or a side is 0 or too large. A buffer
// whose every alpha is 255 gives an image without alpha (RGBX8888, same bytes).
QImage image_from_pixels(std::vector<std::uint8_t>&& pixels, std::uint32_t width, std::uint32_t height);

} // namespace qm::results
