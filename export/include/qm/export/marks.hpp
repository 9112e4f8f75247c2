#pragma once
// Drawing marks into a composed slide with a small rasteriser of our own:
// round stamps along paths, filled triangles, rectangles and ellipses, and
// glyphs from the text faces. Sizes are given for a 1920-pixel-wide slide and
// scale with the bitmap's width. Every loop is bounded by the bitmap: nothing
// outside it is visited, however large a mark's numbers, and a mark with a
// non-finite size, opacity or position draws nothing there.
#include "qm/core/model.hpp"
#include "qm/export/bitmap.hpp"

#include <functional>
#include <string>
#include <vector>

namespace qm::exporter {

class TextFonts;

// A colour on the 0–255 scale.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
};

// The widest stroke drawn, in pixels of a 1920-pixel slide; wider strokes are
// drawn at this width (the style panel stops at 20).
inline constexpr float k_max_stroke_width = 400.0f;
// The largest text size drawn, in output pixels.
inline constexpr int k_max_text_pixels = 4096;

void draw_mark(SlideBitmap& bitmap, const core::Mark& mark, TextFonts& fonts);

// The building blocks, in output pixels.
void stamp_disc(SlideBitmap& bitmap, float cx, float cy, float r, Colour colour, float opacity);
void fill_rect(SlideBitmap& bitmap, float x0, float y0, float x1, float y1, Colour colour, float opacity);
void fill_triangle(SlideBitmap& bitmap, core::Point a, core::Point b, core::Point c, Colour colour,
                   float opacity);

// Greedy word wrap at U+0020: a word wider than the limit keeps a line of its
// own; other white space stays inside the words.
std::vector<std::u32string> wrap_text_lines(const std::u32string& text, float max_width,
                                            const std::function<float(char32_t)>& advance);

} // namespace qm::exporter
