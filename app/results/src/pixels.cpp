/*
 * Wraps a buffer of four-byte pixels in a QImage without copying it, the image taking over the
 * memory. Unusable sides or a buffer too short give a null image.
 */
#include "qm/results/pixels.hpp"

#include <cstring>
#include <limits>

namespace qm::results {

namespace {

bool every_alpha_opaque(const std::vector<std::uint8_t>& rgba, std::size_t pixels)
{
    // A bit survives only if every pixel has it: alphas 255 and 254 leave 254, so not opaque.
    // Copying bytes in and out keeps alpha fourth on either byte order.
    std::uint32_t all = 0xffffffffu;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t word;
        std::memcpy(&word, rgba.data() + i * 4, 4);
        all &= word;
    }
    std::uint8_t bytes[4];
    std::memcpy(bytes, &all, 4);
    return bytes[3] == 255;
}

} // namespace

QImage image_from_pixels(std::vector<std::uint8_t>&& pixels, std::uint32_t width, std::uint32_t height)
{
    // Keeps the four bytes per pixel of a row within int.
    constexpr std::uint32_t max_side = std::numeric_limits<int>::max() / 4;
    if (width == 0 || height == 0 || width > max_side || height > max_side)
        return {};
    // Dividing cannot overflow as width * height * 4 could; surplus bytes are accepted.
    if (pixels.size() / 4 / width < height)
        return {};
    // An opaque picture says so in its format, here off the UI thread: the
    // items that show it then need not look at every pixel.
    const QImage::Format format = every_alpha_opaque(pixels, static_cast<std::size_t>(width) * height)
                                      ? QImage::Format_RGBX8888
                                      : QImage::Format_RGBA8888;
    // On the heap, since the pixels must outlive this call; the cleanup function frees them with
    // the last image sharing them.
    auto* owned = new std::vector<std::uint8_t>(std::move(pixels));
    QImage image(owned->data(), static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(width) * 4,
                 format,
                 [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); }, owned);
    if (image.isNull())
        delete owned;
    return image;
}

} // namespace qm::results
