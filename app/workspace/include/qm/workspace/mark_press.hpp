#pragma once
// Which presses a mark on the canvas answers with the select tool. A mark
// takes a press where the user sees it: text and notes on their whole box,
// every other mark on its drawn line (within half its stroke and 6 px) or
// inside its fill. The empty middle of an outline and the empty corners of a
// stroke's box let the press through to what lies beneath, so a frame drawn
// around a placed page leaves that page, and its handles, within reach.
// Pure functions, no Qt; MarkLayer reaches them through WorkspaceRules.
#include <string_view>

namespace qm::workspace {

// How one mark is drawn in its box, as its canvas row gives it.
struct MarkInk {
  std::string_view kind;  // the row's kind id: "pen", "rect", "text", ...
  std::string_view path;  // the row's path, in view-box pixels
  bool fill = false;      // the path is filled (shape fills, arrow heads)
  float view_width = 0, view_height = 0;  // the view box the path is drawn in
  float box_width = 0, box_height = 0;    // the mark's box on the canvas, px
  float stroke_px = 0;                    // the stroke as drawn on this canvas
};

// Reach beyond the drawn line that still counts as on it, px.
inline constexpr float mark_press_reach = 6.0f;

// Whether a press at (x, y), relative to the mark's box, is the mark's.
bool mark_takes_press(const MarkInk& mark, float x, float y);
// Whether the mark hides the point (x, y) from view: a text or note box, or
// the inside of a fill. A line drawn over a handle does not hide it.
bool mark_covers(const MarkInk& mark, float x, float y);

}  // namespace qm::workspace
