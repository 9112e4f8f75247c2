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
  Q_INVOKABLE bool more_below(double content_height, double scroll_y, double height) const;

  Q_INVOKABLE double sample_height(double stroke_width) const;
  Q_INVOKABLE QString width_readout(double stroke_width) const;

  Q_INVOKABLE bool tool_active(const QString& tool, const QString& id) const;
  Q_INVOKABLE bool ends_text_edit(const QString& tool, const QString& id, int selected_mark,
                                  const QString& selected_kind) const;
  Q_INVOKABLE int arrow_heads_after(const QString& id, int arrow_heads) const;
};

}  // namespace qm::toolbar
