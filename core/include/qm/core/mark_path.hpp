#pragma once
// The outline of a mark as path text (M, L, C and Z, absolute, in pixels of
// the mark's padded box) and its parser. The canvas rows, the canvas shape
// item and the exporters all go through these, so they draw one geometry.
#include "qm/core/model.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

// Where a mark's box lies and what it measures: `box_x`/`box_y` in slide
// percent, the canvas the path is built for (`canvas_w` × `canvas_h` px) and
// the box in those pixels (`box_w_px` × `box_h_px`).
struct MarkPathFrame {
    float box_x = 0;
    float box_y = 0;
    float canvas_w = 0;
    float canvas_h = 0;
    float box_w_px = 0;
    float box_h_px = 0;
    // Pixels per pixel of an output 1920 px wide: the dash lengths and the
    // arrow heads scale with it, as the exports draw them.
    float unit = 1;
};

struct MarkPath {
    std::string text;
    // Arrow heads force the fill on, in the stroke colour.
    bool fill = false;
    Rgb fill_color{};
};

// The path of `mark` in its box. Text, notes and eraser marks get an empty path.
MarkPath mark_path(const Mark& mark, const MarkPathFrame& frame);

// Lengths of the dash pattern: 7/5 for `dash` 1, 1.2/4.5 for any other non-zero value.
struct DashPattern {
    float drawn = 0;
    float gap = 0;
};
DashPattern dash_pattern(uint8_t dash);

enum class PathOp : uint8_t { Move, Line, Cubic, Close };

struct PathCommand {
    PathOp op = PathOp::Move;
    // Move/Line use p[0]; Cubic uses p[0], p[1] (controls) and p[2] (end).
    Point p[3]{};
};

struct PathParse {
    std::vector<PathCommand> commands;
    // Offset just past the last whole command read; a text that grows by
    // appending commands is read on from here.
    std::size_t end = 0;
    // False when the text holds anything but the four commands and their numbers.
    bool ok = true;
};

// Reads `text` from `from` on, appending to `into.commands`. An unfinished
// last command (numbers missing at the end) is left for a later call.
void parse_path_tail(std::string_view text, std::size_t from, PathParse& into);
PathParse parse_path(std::string_view text);

} // namespace qm::core
