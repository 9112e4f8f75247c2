/*
 * Lets the markup call the rail's free functions. Plain values go straight through, structs become
 * maps keyed by field name, and enums cross as a string on the way in or an int on the way out.
 * Nothing is stored here, so a method that works out a next value, such as step_up or
 * hover_after_leave, leaves it to the caller to keep. Calls are qualified where a member has the
 * same name as the free function, because the member hides it and an unqualified call would find
 * the member instead.
 */
#include "tool_rules_singleton.hpp"

#include "qm/toolbar/rules.hpp"
#include "qm/toolbar/side_panel.hpp"
#include "qm/toolbar/style_panel.hpp"

namespace qm::toolbar {

// Copies the struct field by field into a map, which the markup reads as an object. Keys are
// matched by their text alone: a field added to RailSizing stays out of the markup's reach until
// it has an entry here, and a key renamed on one side only reads as undefined.
QVariantMap ToolRulesSingleton::sizing(double height, int mark_count) const {
  const RailSizing s = rail_sizing(height, mark_count);
  return {
      {QStringLiteral("compact"), s.compact},
      {QStringLiteral("dense"), s.dense},
      {QStringLiteral("column_spacing"), s.column_spacing},
      {QStringLiteral("padding_top"), s.padding_top},
      {QStringLiteral("padding_bottom"), s.padding_bottom},
      {QStringLiteral("grid_row_gap"), s.grid_row_gap},
      {QStringLiteral("button_height"), s.button_height},
      {QStringLiteral("icon_top"), s.icon_top},
      {QStringLiteral("label_top"), s.label_top},
      {QStringLiteral("mark_row_height"), s.mark_row_height},
      {QStringLiteral("reserved_height"), s.reserved_height},
      {QStringLiteral("free_height"), s.free_height},
      {QStringLiteral("empty_hint_tall"), s.empty_hint_tall},
      {QStringLiteral("marks_fit"), s.marks_fit},
      {QStringLiteral("marks_shown"), s.marks_shown},
      {QStringLiteral("more_line"), s.more_line},
      {QStringLiteral("marks_need"), s.marks_need},
      {QStringLiteral("shortcuts_a_visible"), s.shortcuts_a_visible},
      {QStringLiteral("shortcuts_b_visible"), s.shortcuts_b_visible},
  };
}

QString ToolRulesSingleton::count_text(int n) const { return toolbar::count_text(n); }
int ToolRulesSingleton::marks_list_rows() const { return toolbar::marks_list_rows; }
bool ToolRulesSingleton::more_below(double content_height, double scroll_y, double height) const {
  return toolbar::more_below(content_height, scroll_y, height);
}
double ToolRulesSingleton::sample_height(double w) const { return toolbar::sample_height(w); }
QString ToolRulesSingleton::width_readout(double w) const { return toolbar::width_readout(w); }
bool ToolRulesSingleton::tool_active(const QString& tool, const QString& id) const {
  return toolbar::tool_active(tool, id);
}
// Only answers whether the edit has to end; ending it is up to the caller. `tool` is the tool in
// use before the choice, so the question has to come before the tool is changed to `id`.
bool ToolRulesSingleton::ends_text_edit(const QString& tool, const QString& id, int selected_mark,
                                        const QString& selected_kind) const {
  return toolbar::ends_text_edit(tool, id, selected_mark, selected_kind);
}
int ToolRulesSingleton::arrow_heads_after(const QString& id, int arrow_heads) const {
  return toolbar::arrow_heads_after(id, arrow_heads);
}

namespace {
// Any name not listed falls through to width, as "width" itself does, so a misspelt stepper raises
// no error. The match is case-sensitive: "Font" gives Stepper::width.
Stepper stepper_of(const QString& name) {
  if (name == QLatin1String("opacity")) return Stepper::opacity;
  if (name == QLatin1String("cloud")) return Stepper::cloud;
  if (name == QLatin1String("font")) return Stepper::font;
  return Stepper::width;
}
}  // namespace

// Works in two steps: the target is settled from the selection and the tool, then the option rows
// are derived from that target alone, so both halves of the map describe the same target.
QVariantMap ToolRulesSingleton::style_target(int selected_mark, const QString& selected_kind,
                                             const QString& tool) const {
  const StyleTarget t = qm::toolbar::style_target(selected_mark, selected_kind, tool);
  const StyleRows r = style_rows(t);
  return {
      {QStringLiteral("kind"), t.kind},
      {QStringLiteral("is_text"), t.is_text},
      {QStringLiteral("is_shape"), t.is_shape},
      {QStringLiteral("has_style"), t.has_style},
      {QStringLiteral("stroke_width"), r.stroke_width},
      {QStringLiteral("line_style"), r.line_style},
      {QStringLiteral("fill"), r.fill},
      {QStringLiteral("arrow_heads"), r.arrow_heads},
      {QStringLiteral("cloud_bumps"), r.cloud_bumps},
      {QStringLiteral("font_size"), r.font_size},
      {QStringLiteral("text_content"), r.text_content},
  };
}

QString ToolRulesSingleton::panel_title(const QString& k) const { return qm::toolbar::panel_title(k); }
QString ToolRulesSingleton::colour_caption(const QString& k) const { return qm::toolbar::colour_caption(k); }
QString ToolRulesSingleton::text_placeholder(const QString& k) const { return qm::toolbar::text_placeholder(k); }

// One map carries the whole placement, so its values all come from the same window size and
// presenting flag.
QVariantMap ToolRulesSingleton::panel_geometry(double w, double h, bool presenting) const {
  const PanelGeometry g = qm::toolbar::panel_geometry(w, h, presenting);
  return {
      {QStringLiteral("panel_width"), g.panel_width}, {QStringLiteral("content_width"), g.content_width},
      {QStringLiteral("x"), g.x},                     {QStringLiteral("y"), g.y},
      {QStringLiteral("bottom"), g.bottom},           {QStringLiteral("max_height"), g.max_height},
  };
}

// The short names change meaning between these forwards: here m is the maximum height and c the
// column height, while in scroll_width and column_offset c is the content width and m the column's
// minimum width. All are doubles, so swapped arguments would still compile.
double ToolRulesSingleton::panel_height(double m, double c) const { return qm::toolbar::panel_height(m, c); }
double ToolRulesSingleton::text_field_height(double h) const { return qm::toolbar::text_field_height(h); }
double ToolRulesSingleton::scroll_width(double c, double m) const { return qm::toolbar::scroll_width(c, m); }
double ToolRulesSingleton::column_offset(double c, double m) const { return qm::toolbar::column_offset(c, m); }
bool ToolRulesSingleton::hex_ready(const QString& text) const { return qm::toolbar::hex_ready(text); }

// One control has to pass the same name to step_down, step_up and readout, or its value is stepped
// by one rule and shown by another.
double ToolRulesSingleton::step_down(const QString& s, double v) const {
  return qm::toolbar::step_down(stepper_of(s), v);
}
double ToolRulesSingleton::step_up(const QString& s, double v) const { return qm::toolbar::step_up(stepper_of(s), v); }
QString ToolRulesSingleton::readout(const QString& s, double v) const {
  return qm::toolbar::readout(stepper_of(s), v);
}
double ToolRulesSingleton::tooltip_x_for(double x) const { return qm::toolbar::tooltip_x_for(x); }
double ToolRulesSingleton::tooltip_y_for(double y) const { return qm::toolbar::tooltip_y_for(y); }
double ToolRulesSingleton::bubble_x(double x, bool presenting, double bubble_width, double window_width) const {
  return qm::toolbar::bubble_x(x, presenting, bubble_width, window_width);
}

// Reduces the modifier bits to whether Control is among them, so Ctrl+Shift counts as Control too.
// The int is the enum's position, from none as 0 to open as 3, so reordering TextFieldKey changes
// what the markup receives.
int ToolRulesSingleton::text_field_key(int key, int modifiers, bool presenting) const {
  return static_cast<int>(qm::toolbar::text_field_key(key, (modifiers & Qt::ControlModifier) != 0, presenting));
}

bool ToolRulesSingleton::action_available(const QString& a, bool u, int n) const {
  return qm::toolbar::action_available(a, u, n);
}
double ToolRulesSingleton::wide_button_height(bool dense) const { return qm::toolbar::wide_button_height(dense); }
double ToolRulesSingleton::wide_button_x(double w) const { return qm::toolbar::wide_button_x(w); }
double ToolRulesSingleton::icon_y(double h) const { return qm::toolbar::icon_y(h); }
double ToolRulesSingleton::compact_tooltip_y(double y) const { return qm::toolbar::compact_tooltip_y(y); }
bool ToolRulesSingleton::tooltip_withdraws(const QString& t, const QString& own) const {
  return qm::toolbar::tooltip_withdraws(t, own);
}
// h is the mark hovered now and id the row being left; both are ints, so the compiler does not
// catch a swap.
int ToolRulesSingleton::hover_after_leave(int h, int id) const { return qm::toolbar::hover_after_leave(h, id); }
double ToolRulesSingleton::mark_text_width(double w) const { return qm::toolbar::mark_text_width(w); }
QString ToolRulesSingleton::ordinal_text(int i) const { return qm::toolbar::ordinal_text(i); }
QString ToolRulesSingleton::kind_name(const QString& k) const { return qm::toolbar::kind_name(k); }
QString ToolRulesSingleton::kind_icon(const QString& k) const { return qm::toolbar::kind_icon(k); }
// name is the kind's name after translation, while k is the untranslated kind, which decides
// whether the text t is added.
QString ToolRulesSingleton::mark_label(const QString& name, const QString& k, const QString& t) const {
  return qm::toolbar::mark_label(name, k, t);
}
double ToolRulesSingleton::output_coordinate(double size, double p) const {
  return qm::toolbar::output_coordinate(size, p);
}
// Takes the total and the shown count as they are; the number left over is worked out from the
// two, so a caller must not subtract first.
QString ToolRulesSingleton::more_text(const QString& pattern, int n, int shown) const {
  return qm::toolbar::more_text(pattern, n, shown);
}

}  // namespace qm::toolbar
