#pragma once
// The tool rail's rules as seen from the markup: one stateless singleton whose
// methods forward to qm/toolbar/rules.hpp.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm::toolbar {

class ToolRulesSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ToolRules)
  QML_SINGLETON

public:
  using QObject::QObject;

  // Every sizing value of the rail by name (compact, dense, column_spacing,
  // padding_top, padding_bottom, grid_row_gap, button_height, icon_top,
  // label_top, mark_row_height, reserved_height, free_height,
  // empty_hint_tall, marks_fit, marks_shown, more_line, marks_need,
  // shortcuts_a_visible, shortcuts_b_visible).
  Q_INVOKABLE QVariantMap sizing(double height, int mark_count) const;
  Q_INVOKABLE QString count_text(int mark_count) const;
  // How many leading rows of the marks list have an item.
  Q_INVOKABLE int marks_list_rows() const;
  Q_INVOKABLE bool more_below(double content_height, double scroll_y, double height) const;

  Q_INVOKABLE double sample_height(double stroke_width) const;
  Q_INVOKABLE QString width_readout(double stroke_width) const;

  Q_INVOKABLE bool tool_active(const QString& tool, const QString& id) const;
  Q_INVOKABLE bool ends_text_edit(const QString& tool, const QString& id, int selected_mark,
                                  const QString& selected_kind) const;
  Q_INVOKABLE int arrow_heads_after(const QString& id, int arrow_heads) const;

  // ---- style panel ----
  // The style target by name: kind, is_text, is_shape, has_style, and the
  // option rows: stroke_width, line_style, fill, arrow_heads, cloud_bumps,
  // font_size, text_content.
  Q_INVOKABLE QVariantMap style_target(int selected_mark, const QString& selected_kind, const QString& tool) const;
  // Source texts; the markup translates them.
  Q_INVOKABLE QString panel_title(const QString& target_kind) const;
  Q_INVOKABLE QString colour_caption(const QString& target_kind) const;
  Q_INVOKABLE QString text_placeholder(const QString& target_kind) const;
  // panel_width, content_width, x, y, bottom, max_height.
  Q_INVOKABLE QVariantMap panel_geometry(double window_width, double window_height, bool presenting) const;
  Q_INVOKABLE double panel_height(double max_height, double column_height) const;
  Q_INVOKABLE double text_field_height(double text_height) const;
  Q_INVOKABLE double scroll_width(double content_width, double column_min_width) const;
  Q_INVOKABLE double column_offset(double content_width, double column_min_width) const;
  Q_INVOKABLE bool hex_ready(const QString& text) const;
  // Steppers by name: "opacity", "width", "cloud", "font".
  Q_INVOKABLE double step_down(const QString& stepper, double value) const;
  Q_INVOKABLE double step_up(const QString& stepper, double value) const;
  Q_INVOKABLE QString readout(const QString& stepper, double value) const;
  Q_INVOKABLE double tooltip_x_for(double control_x) const;
  Q_INVOKABLE double tooltip_y_for(double control_y) const;
  Q_INVOKABLE double bubble_x(double tooltip_x, bool presenting, double bubble_width, double window_width) const;
  // ---- side panel ----
  Q_INVOKABLE bool action_available(const QString& action, bool can_undo, int mark_count) const;
  Q_INVOKABLE double wide_button_height(bool dense) const;
  Q_INVOKABLE double wide_button_x(double rail_width) const;
  Q_INVOKABLE double icon_y(double button_height) const;
  Q_INVOKABLE double compact_tooltip_y(double window_y) const;
  Q_INVOKABLE bool tooltip_withdraws(const QString& tooltip_text, const QString& own_text) const;
  Q_INVOKABLE int hover_after_leave(int hover_mark, int row_id) const;
  Q_INVOKABLE double mark_text_width(double rail_width) const;
  Q_INVOKABLE QString ordinal_text(int index) const;
  // Source text; the markup translates it.
  Q_INVOKABLE QString kind_name(const QString& kind) const;
  Q_INVOKABLE QString kind_icon(const QString& kind) const;
  Q_INVOKABLE QString mark_label(const QString& name, const QString& kind, const QString& text) const;
  Q_INVOKABLE double output_coordinate(double output_size, double percent) const;
  Q_INVOKABLE QString more_text(const QString& pattern, int mark_count, int marks_shown) const;

  // 0 none, 1 escape, 2 save, 3 open.
  Q_INVOKABLE int text_field_key(int key, int modifiers, bool presenting) const;
};

}  // namespace qm::toolbar
