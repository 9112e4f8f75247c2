#include "qm/results/pixels.hpp"

#include <limits>

namespace qm::results {

QImage image_from_pixels(std::vector<std::uint8_t>&& pixels, std::uint32_t width, std::uint32_t height)
{
    constexpr std::uint32_t max_side = std::numeric_limits<int>::max() / 4;
    if (width == 0 || height == 0 || width > max_side || height > max_side)
        return {};
    if (pixels.size() / 4 / width < height)
        return {};
    auto* owned = new std::vector<std::uint8_t>(std::move(pixels));
    QImage image(owned->data(), static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(width) * 4,
                 QImage::Format_RGBA8888,
                 [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); }, owned);
    if (image.isNull())
        delete owned;
    return image;
}

} // namespace qm::results
