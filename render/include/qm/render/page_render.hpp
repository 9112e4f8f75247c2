#pragma once
// Pieces of page-image rendering that need no engine: the preview key set,
// the bitmap size for a request and the 2 × 2 averaging of a quick preview.
#include "qm/render/messages.hpp"

#include <cstdint>

namespace qm::render {

// Keys the page buffer manager marks just before asking for a quick preview;
// the first request with the key consumes it and is rendered as a preview.
void add_preview_key(RenderKey key);
bool take_preview_key(RenderKey key);

struct BitmapSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const BitmapSize&, const BitmapSize&) = default;
};

// The page scaled to `width` keeping its aspect ratio, scaled down further
// when taller than `max_height`; each side at least 1 pixel.
BitmapSize fit_render_size(float page_width_pt, float page_height_pt, std::uint32_t width,
                           std::uint32_t max_height);

// Half size (each side at least 1), every output pixel the rounded mean of
// its 2 × 2 source block (edge pixels repeated).
PageImage halve_image(const PageImage& source);

}  // namespace qm::render
