#pragma once
// Mark geometry shared by the canvas, the eraser and the exporters. Single
// precision throughout, built without floating-point contraction so every
// caller gets the same bits.
#include "qm/core/model.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::core {

// Reference slide of the hit test: 874 × 488 pixels.
inline constexpr float ref_px_per_x = 8.74f;
inline constexpr float ref_px_per_y = 4.88f;

struct CloudSegment {
    Point start;
    Point control1;
    Point control2;
    Point end;
};

// The topmost mark of the slide under (x, y) in slide percent units.
std::optional<uint64_t> hit_test_mark(const Project& project, size_t slide, float x, float y);
// Hit test of one mark.
bool mark_is_hit(const Mark& mark, float x, float y);
// Revision-cloud outline of the rectangle (0,0)-(w,h), y downward, clockwise from the top-left.
std::vector<CloudSegment> cloud_outline(float w, float h, float factor, float stroke_width);

} // namespace qm::core
