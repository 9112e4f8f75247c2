#pragma once
// The rows the canvas and the marks list draw: one per mark, a pure function
// of the mark, the selected id and the canvas size. Qt-free, built without
// floating-point contraction so every build draws the same numbers.
#include "qm/core/model.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::editor {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba8&) const = default;
};

// Each channel trunc(clamp(c × 255, 0, 255)); NaN gives 0.
Rgba8 to_rgba8(core::Rgb c);

struct CanvasMarkRow {
    std::string kind;
    std::string path;
    std::string text;
    int arrows = 0;
    Rgba8 color;
    int dash = 0;
    Rgba8 fill_color;
    float font_size = 0;
    float h = 0;
    std::int32_t id = 0;
    float opacity = 1;
    float radius = 0;
    float stroke_width = 0;
    float view_h = 2;
    float view_w = 2;
    float w = 0;
    float x = 0;
    float y = 0;
    bool bold = false;
    bool fill = false;
    bool selected = false;
    bool operator==(const CanvasMarkRow&) const = default;
};

// "select", "pen", "hi", ... by kind.
std::string_view kind_id(core::ToolKind kind);

// The row of `mark` on a canvas of cw × ch logical pixels. -1 selects nothing.
// A canvas side below 1 gives an empty path (its numbers would not be finite).
CanvasMarkRow slide_item_geometry(const core::Mark& mark, std::int32_t selected_id, float cw, float ch);

// The preview row of a mark not in the slide: nothing selected, id -1.
CanvasMarkRow mark_item_row(const core::Mark& mark, float cw, float ch);

// " M tip L left L right Z" of one filled head, numbers with two decimals.
std::string arrow_head_path(float size, float tip_x, float tip_y, float dx, float dy);

} // namespace qm::editor
