#pragma once
// Decisions of the rail's lower sections: undo and clear, the marks list and
// its rows. Pure functions so they are tested without a window; texts are
// returned as source texts and translated by the markup.
#include <QString>

namespace qm::toolbar {

// ---- undo and clear ---------------------------------------------------------
// "undo" is available while the mirrored undo flag holds, "clear" while the
// slide has at least one mark; any other action never is.
bool action_available(const QString& action, bool can_undo, int mark_count);

// Height of the wide undo and clear buttons: 34 on a dense rail, else 38.
double wide_button_height(bool dense);
// x of the 136 px wide button in its cell: centred, never negative.
double wide_button_x(double rail_width);
// Top of a 16 px icon centred in a button `button_height` high.
double icon_y(double button_height);

// The shared tooltip's y for a compact button whose top is at `window_y`:
// the 28 px bubble is centred on the 34 px button.
double compact_tooltip_y(double window_y);
// Whether a control ending its hover clears the shared tooltip: only while
// the tooltip still shows its own text.
bool tooltip_withdraws(const QString& tooltip_text, const QString& own_text);

// ---- marks list -------------------------------------------------------------
// The hovered mark after row `row_id` stops being hovered: cleared only while
// it still names that row, so a newer hover of another row stays.
int hover_after_leave(int hover_mark, int row_id);

// Width of a row's label and of its coordinate line: from x 44 to 16 px
// before the rail's edge (92 on the 152 px rail), never negative.
double mark_text_width(double rail_width);

// Ordinal of row `index` (from 0): "01" .. "09", then "10", "11", ...
QString ordinal_text(int index);

// Source name of a mark kind ("Nét" for a kind with no name of its own).
QString kind_name(const QString& kind);
// Icon of a mark kind (the pencil for unknown kinds).
QString kind_icon(const QString& kind);
// The row label from the (translated) kind name: text and note marks with a
// text read "<name> · <text>", every other mark its name alone.
QString mark_label(const QString& name, const QString& kind, const QString& text);

// A coordinate in output pixels from a percent of the output size, rounded
// half away from zero; 0 for a value that is not finite.
double output_coordinate(double output_size, double percent);
// Whether the overflow line shows, and its text with "{}" filled by the
// number of marks not shown.
bool more_line_shown(int mark_count, int marks_shown);
QString more_text(const QString& pattern, int mark_count, int marks_shown);

}  // namespace qm::toolbar
