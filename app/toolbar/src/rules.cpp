/*
 * Turns the rail's height and mark count into one set of sizes and visibility flags, and answers
 * small questions about tools and stroke widths. The functions are pure, so callers may use them
 * in any order. Inside rail_sizing the order matters: the height class fixes the free height, that
 * fixes the rows shown, and what is left decides the shortcut boxes.
 */
#include "qm/toolbar/rules.hpp"

#include <algorithm>
#include <cmath>

namespace qm::toolbar {

namespace {
constexpr double compact_below = 520;
constexpr double dense_below = 690;
constexpr double second_box_from = 760;
// Height of the "+{} more" line, also left free when rows are cut.
constexpr double more_line_height = 24;
}  // namespace

RailSizing rail_sizing(double height, int mark_count) {
  RailSizing s;
  const int n = std::max(mark_count, 0);
  s.compact = height < compact_below;
  s.dense = height < dense_below;
  s.column_spacing = s.compact ? 3 : s.dense ? 6 : 10;
  s.padding_top = s.compact ? 4 : 6;
  s.padding_bottom = s.compact ? 6 : 12;
  s.grid_row_gap = s.dense ? 4 : 6;
  s.button_height = s.compact ? 40 : s.dense ? 44 : 52;
  s.icon_top = s.compact ? 2 : s.dense ? 4 : 7;
  s.label_top = s.compact ? 22 : s.dense ? 25 : 30;
  s.mark_row_height = s.dense ? 28 : 38;
  s.reserved_height = s.compact ? 440 : s.dense ? 539 : 637;
  s.free_height = height - s.reserved_height - 12;
  s.empty_hint_tall = height >= dense_below && s.free_height >= 112;

  s.marks_fit = n <= most_marks_shown && s.free_height >= n * s.mark_row_height;
  if (s.marks_fit) {
    s.marks_shown = n;
  } else {
    // At height 688 with nine marks, 137 px are free and (137 - 24) / 28 = 4.03 gives four rows.
    // At 600 the result is 0, and the clamp raises it to one row.
    const double rows = std::floor((s.free_height - more_line_height) / s.mark_row_height);
    s.marks_shown = static_cast<int>(std::clamp(rows, 1.0, double{most_marks_shown}));
  }
  s.more_line = s.marks_shown < n;

  if (n == 0)
    s.marks_need = s.empty_hint_tall ? 112 : 44;
  else
    s.marks_need = s.mark_row_height * s.marks_shown + (s.more_line ? more_line_height : 0);

  const double room = s.free_height - s.marks_need;
  s.shortcuts_a_visible = height >= dense_below && room >= 96;
  // Without marks no minimum room applies: at height 800 this box shows with 151 - 112 = 39 px
  // left.
  s.shortcuts_b_visible = !s.shortcuts_a_visible && height >= second_box_from && (n == 0 || room >= 66);
  return s;
}

QString count_text(int mark_count) {
  const int n = std::max(mark_count, 0);
  return (n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

bool more_below(double content_height, double scroll_y, double height) {
  // The first test keeps a negative scroll_y from reporting more when the content fits.
  return content_height > height + 1 && content_height - scroll_y > height + 1;
}

double sample_height(double stroke_width) {
  // std::clamp would hand NaN back, because comparisons with it are false.
  if (std::isnan(stroke_width)) return 1;
  return std::clamp(stroke_width, 1.0, 6.0);
}

QString width_readout(double stroke_width) {
  if (!std::isfinite(stroke_width)) return QStringLiteral("0 px");
  // std::round rounds halves away from zero; adding 0.0 turns -0 into 0.
  const double whole = std::round(stroke_width) + 0.0;
  return QString::number(whole, 'f', 0) + QStringLiteral(" px");
}

bool tool_active(const QString& tool, const QString& id) { return tool == id; }

bool ends_text_edit(const QString& tool, const QString& id, int selected_mark, const QString& selected_kind) {
  return tool != id && selected_mark >= 0 &&
         (selected_kind == QStringLiteral("text") || selected_kind == QStringLiteral("note"));
}

int arrow_heads_after(const QString& id, int arrow_heads) {
  if (id == QStringLiteral("line")) return 0;
  if (id == QStringLiteral("arrow") && arrow_heads == 0) return 1;
  return arrow_heads;
}

}  // namespace qm::toolbar
