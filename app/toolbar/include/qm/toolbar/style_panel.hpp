#pragma once
// Decisions of the floating style panel: what it styles, which option rows it
// shows, its texts, its place and height, the colour entry's readiness, the
// steppers' arithmetic and read-outs, tooltip placement and the keys of its
// text field. Pure functions, tested without a window.

#include <QString>

namespace qm::toolbar {

// ---- style target ------------------------------------------------------------
struct StyleTarget {
  QString kind;            // the selected mark's kind while a mark is selected, else the tool
  bool is_text = false;    // "text" or "note"
  bool is_shape = false;   // "rect", "ellipse" or "cloud"
  bool has_style = false;  // one of the nine mark kinds
};
StyleTarget style_target(int selected_mark, const QString& selected_kind, const QString& tool);

// Which option rows exist for a target.
struct StyleRows {
  bool stroke_width = false;
  bool line_style = false;
  bool fill = false;
  bool arrow_heads = false;
  bool cloud_bumps = false;
  bool font_size = false;
  bool text_content = false;
};
StyleRows style_rows(const StyleTarget& target);

// Source texts (Vietnamese); the markup translates them.
QString panel_title(const QString& target_kind);
QString colour_caption(const QString& target_kind);
QString text_placeholder(const QString& target_kind);

// ---- place and size -------------------------------------------------------------
struct PanelGeometry {
  double panel_width = 0;
  double content_width = 0;
  double x = 0;
  double y = 0;
  double bottom = 0;  // R: the height the panel is placed against
  double max_height = 0;
};
PanelGeometry panel_geometry(double window_width, double window_height, bool presenting);
// The card grows with its column (plus the 10 px inset above and below) up to
// the maximum.
double panel_height(double max_height, double column_height);
// The text field is 54 high, and grows with its wrapped text (8 px above and
// below the lines, 38 for the first two) so that no line runs into the row
// below it.
double text_field_height(double text_height);
// The scrolled area is at least as wide as the widest row needs; a narrower
// column is centred in it.
double scroll_width(double content_width, double column_min_width);
double column_offset(double content_width, double column_min_width);

// ---- colour entry -------------------------------------------------------------------
// Plausible length for a colour: 6 or 7 user-perceived characters.
bool hex_ready(const QString& text);

// ---- steppers -------------------------------------------------------------------------
// Values are kept as 32-bit floats. A step enforces only its own limit; a value
// that is not a finite number steps to that button's limit.
enum class Stepper { opacity, width, cloud, font };
double step_down(Stepper which, double value);
double step_up(Stepper which, double value);
// Read-outs: opacity "90%", width and font "3 px", cloud bumps "12".
QString readout(Stepper which, double value);

// ---- tooltips ---------------------------------------------------------------------------
// Where a control's tooltip goes, from its window position.
double tooltip_x_for(double control_x);
double tooltip_y_for(double control_y);
// The bubble's left edge: at the published x (160, or 8 while presenting,
// when none is published), moved left as far as needed to end inside the
// window, but never past its left edge. A window width that is not a
// positive number moves nothing.
double bubble_x(double tooltip_x, bool presenting, double bubble_width, double window_width);

// ---- text field keys --------------------------------------------------------------------------
enum class TextFieldKey { none, escape, save, open };
// By key code and the Control modifier only (Ctrl+S arrives with the text
// "\x13" on X11, so the text is no guide).
TextFieldKey text_field_key(int key, bool control, bool presenting);

}  // namespace qm::toolbar
