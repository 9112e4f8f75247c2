#pragma once
// Decisions of the tool rail at the window's left edge, kept as pure
// functions so they can be tested without a window.

#include <QString>

namespace qm::toolbar {

// ---- sizing ---------------------------------------------------------------
// Everything the rail sizes by its own height and the current slide's mark
// count. Thresholds compare the height exactly: 519.9 is compact.
struct RailSizing {
  bool compact = false;  // height below 520
  bool dense = false;    // height below 690
  double column_spacing = 0;
  double padding_top = 0;
  double padding_bottom = 0;
  double grid_row_gap = 0;
  double button_height = 0;
  double icon_top = 0;
  double label_top = 0;
  double mark_row_height = 0;
  double reserved_height = 0;  // kept for the sections above the marks
  double free_height = 0;      // may be negative on a short rail
  bool empty_hint_tall = false;
  bool marks_fit = false;
  int marks_shown = 0;
  bool more_line = false;  // the "+{} more" line under the list
  double marks_need = 0;   // height the marks area is reckoned with
  bool shortcuts_a_visible = false;
  bool shortcuts_b_visible = false;
};

// `mark_count` below 0 counts as no marks (no model).
RailSizing rail_sizing(double height, int mark_count);

// The most rows any rail shows of the marks list.
inline constexpr int most_marks_shown = 4;
// Rows the list keeps an item for: the most shown and a few more, hidden, so
// a resize creates none; a slide of thousands of marks holds no more.
inline constexpr int marks_list_rows = 8;

// The mark count with at least two digits: 0 -> "00", 7 -> "07", 123 -> "123".
QString count_text(int mark_count);

// More than 1 px of the scrolled column lies below the visible bottom edge.
// `scroll_y` is how far the column has been scrolled up (0 at the top).
bool more_below(double content_height, double scroll_y, double height);

// ---- stroke section ---------------------------------------------------------
// Thickness of the stroke sample: the width within 1..6; a width that is not
// a number draws 1 px.
double sample_height(double stroke_width);
// The width rounded half away from zero plus " px" (2.5 -> "3 px"); a width
// that is not a finite number reads "0 px".
QString width_readout(double stroke_width);

// ---- tool buttons -------------------------------------------------------------
// A button is active exactly when the tool string equals its id.
bool tool_active(const QString& tool, const QString& id);
// Choosing tool `id` first ends the edit of a selected text or note mark when
// the tool changes.
bool ends_text_edit(const QString& tool, const QString& id, int selected_mark, const QString& selected_kind);
// Arrow heads after choosing `id`: Line always 0, Arrow raises 0 to 1, every
// other tool keeps the value.
int arrow_heads_after(const QString& id, int arrow_heads);

}  // namespace qm::toolbar
