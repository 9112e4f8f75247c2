#pragma once
// Which marks hide a point of the canvas from view: a press there on a
// selected page's handle is the mark's, as the user sees the mark and not the
// handle. Text and notes hide their whole box, a filled shape its inside; an
// outline or a stroke hides nothing, so the handle beneath keeps its press.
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
};

// Whether the mark hides the point (x, y), relative to its box, from view.
bool mark_covers(const MarkInk& mark, float x, float y);

}  // namespace qm::workspace
