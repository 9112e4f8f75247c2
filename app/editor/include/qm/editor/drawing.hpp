#pragma once
// The pure rules of drawing marks: the tool style a new mark takes, the points
// of a press, which moves and strokes count, the eraser's samples and the
// pointer poll's state machine. Qt-free.
#include "qm/core/model.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::editor {

// The tool style as the panel holds it; colours as 8-bit channels.
struct ToolStyle {
    std::uint8_t color[3] = {229, 72, 77};
    float width = 3;
    float opacity = 1;
    bool fill = false;
    std::uint8_t fill_color[3] = {255, 178, 36};
    int dash = 0;
    int arrows = 1;
    float radius = 0.12f;
    float font_size = 18;
    bool bold = false;
};

// "pen" … "eraser" by the canvas's tool index; any other index is "select".
std::string_view tool_id_of_index(int index);
// The poll's tool index of a tool id, or none when the poll never draws with it.
std::optional<int> poll_tool_index(std::string_view tool);

// Whether a press with `tool` makes anything. While presenting the text and
// note tools make nothing: the panel their box is typed into is not shown
// then, and an empty box would stand on the audience's slide.
bool tool_press_acts(std::string_view tool, bool presenting);

// A new mark of `kind` pressed at (x, y), styled and clamped (id 0, no text).
core::Mark new_mark(core::ToolKind kind, const ToolStyle& style, float x, float y);

// Whether a freehand move to (x, y) adds a point after `last` (more than 2 reference pixels).
bool freehand_point_counts(core::Point last, float x, float y);
// Whether a finished draft becomes a mark.
bool stroke_counts(const core::Mark& draft);
// Samples of an eraser move from `from` to (x, y): 1..400, at most 0.4 units apart.
int eraser_samples(core::Point from, float x, float y);

// The poll: one tick's decision.
struct PollCells {
    bool button_down = false;
    std::uint32_t down_ticks = 0;
    bool gesture = false;
};
struct PollInputs {
    bool page_drag_active = false;
    bool down = false;
    std::string_view tool;
    bool presenting = false;
    bool stroke_active = false;
    bool erasing = false;
};
enum class PollAction { None, Begin, Drag, End };
struct PollStep {
    PollAction action = PollAction::None;
    // END: a gesture the poll began is to be committed.
    bool commit = false;
    int tool_index = -1;
};
PollStep poll_step(PollCells& cells, const PollInputs& in);
// A cursor at logical window pixels (lx, ly) in slide percent, or none off the
// canvas (more than 2 units outside it) or not a number.
std::optional<core::Point> poll_slide_point(double lx, double ly, double left, double top, double width,
                                            double height);

} // namespace qm::editor
