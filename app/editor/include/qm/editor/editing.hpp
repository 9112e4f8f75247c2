#pragma once
// The pure rules of editing marks: the style panel written into a mark, the
// fitting of text and note boxes to their text, and the typed colour. Qt-free.
#include "qm/core/model.hpp"
#include "qm/editor/drawing.hpp"

#include <optional>
#include <string_view>

namespace qm::editor {

// Writes the tool style into `mark` with the drawing clamps (no highlighter rule).
void apply_tool_style(core::Mark& mark, const ToolStyle& style);

// Fits a text or note mark with text to it on a canvas of cw × ch logical pixels:
// a text box to its width (2..95 × 1..95 units), a note downward to its wrapped
// lines but not past the slide's bottom. Other marks keep their points.
void fit_text_box(core::Mark& mark, float cw, float ch);

// A typed colour "#RRGGBB" (spaces and leading '#'s ignored; a leading '+' is
// read as a number sign): none when not six characters, red when not a number.
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
std::optional<Rgb8> parse_hex_color(std::string_view text);

} // namespace qm::editor
