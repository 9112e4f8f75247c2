#pragma once
// Frames between two composed slides, drawn on the CPU in single precision.
// `out` is allocated by the caller and reused; `from` and `to` may be smaller
// than `out` (cached images after a size change): they are never read past
// their ends, and pixels without a source are drawn white.
#include "qm/export/bitmap.hpp"

#include <cstdint>
#include <string_view>

namespace qm::exporter {

// "cube", "fade", "zoom"; anything else is "slide". t is clamped to 0..1;
// direction +1 moves to a later slide, −1 to an earlier one.
void transition_frame(std::string_view id, const SlideBitmap& from, const SlideBitmap& to, float t,
                      std::int32_t direction, SlideBitmap& out);

void fade_transition_frame(const SlideBitmap& from, const SlideBitmap& to, float t, SlideBitmap& out);
// Source shifted right by `shift` pixels; columns without a source are left as they are.
void push_transition_frame(const SlideBitmap& source, SlideBitmap& out, std::int64_t shift);
// Source scaled about the centre (nearest neighbour) and blended with weight alpha.
void zoom_transition_frame(const SlideBitmap& source, SlideBitmap& out, float scale, float alpha);
// Two faces of a cube; backward changes mirror the geometry but never the pictures.
void cube_transition_frame(const SlideBitmap& from, const SlideBitmap& to, std::uint32_t width,
                           std::uint32_t height, float t, std::int32_t direction, SlideBitmap& out);

// Nearest integer, halves away from zero, of a single-precision value.
std::int64_t nearest(float v);

} // namespace qm::exporter
