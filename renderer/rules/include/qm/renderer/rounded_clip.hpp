#pragma once
// Clipping a box to a rounded rectangle with boxes alone: Qt Quick clips only
// to rectangles (the software back end to nothing else at all), so an item
// that must end at rounded corners draws itself as the part of its box in the
// middle band plus one thin row per step inside the corner bands, each row cut
// where the arc crosses its middle. No offscreen layer, nothing redrawn but
// the item itself. Qt-free.
#include <vector>

namespace qm::renderer {

struct ClipBox {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ClipBox&, const ClipBox&) = default;
};

// The parts of `box` inside `clip` with corners of `radius`, top to bottom;
// rows are `row` high (one device pixel: 1 / device pixel ratio). An empty
// or non-finite clip, or a radius of 0, cuts to the rectangle alone.
std::vector<ClipBox> rounded_clip_parts(const ClipBox& box, const ClipBox& clip, double radius, double row = 1.0);

// Where `part` of a box drawn from `source` (both in the same units as the
// box) comes from in the source.
ClipBox source_of_part(const ClipBox& box, const ClipBox& source, const ClipBox& part);

} // namespace qm::renderer
