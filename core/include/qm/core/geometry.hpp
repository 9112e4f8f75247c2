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

// Bounding box of a mark's points; points with a NaN coordinate are skipped
// and a mark without usable points gets the empty box at (0, 0).
struct MarkBox {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};
MarkBox mark_box(const std::vector<Point>& pts);

// Pixels of a canvas `canvas_width` wide per pixel of an output 1920 px wide,
// the size marks' widths, letters, dashes and arrow heads are given for.
float output_unit(float canvas_width);
// Pixel size of a text mark's letters on a canvas `canvas_width` wide: the
// font size is for an output 1920 px wide, and never below 6 px.
double text_mark_px(double font_size, double canvas_width);
// Pixel width of a mark's stroke on a canvas `canvas_width` wide: the width is
// for an output 1920 px wide, as the exports draw it, and never below 1.2 px
// (the exports' thinnest stroke).
double stroke_mark_px(double width, double canvas_width);

// An arrow head as a filled triangle: the tip, and the two base corners.
struct ArrowHead {
    Point tip;
    Point left;
    Point right;
};
// The head at `tip` of a shaft arriving from `from`, both in the drawing's own
// pixels (so the head follows the shaft as drawn, whatever the slide's aspect):
// length 1.6 × size, half-width 0.7 × size. A shaft shorter than 0.001 counts
// as 0.001 long, so a zero-length one gives a head collapsed onto its tip.
ArrowHead arrow_head(Point from, Point tip, float size);

// The topmost mark of the slide under (x, y) in slide percent units.
std::optional<uint64_t> hit_test_mark(const Project& project, size_t slide, float x, float y);
// Hit test of one mark.
bool mark_is_hit(const Mark& mark, float x, float y);
// Revision-cloud outline of the rectangle (0,0)-(w,h), y downward, clockwise from the top-left.
std::vector<CloudSegment> cloud_outline(float w, float h, float factor, float stroke_width);

} // namespace qm::core
