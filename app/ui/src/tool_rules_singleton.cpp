/*
 * Hands the rail's rules to the markup. Each call goes straight to a free function of the same
 * namespace and keeps nothing between calls, so the result depends on the arguments alone. Only
 * the sizing result changes form on the way, from a struct to a map.
 */
#include "tool_rules_singleton.hpp"

#include "qm/toolbar/rules.hpp"

namespace qm::toolbar {

// Markup reads these entries by key, and a key that is not in the map comes out as undefined there
// rather than as an error. A field added to RailSizing therefore stays out of the markup's reach
// until it gets a line here.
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

// The toolbar:: prefix is needed here and below: a bare count_text(n) would find this member first
// and call itself without end.
QString ToolRulesSingleton::count_text(int n) const { return toolbar::count_text(n); }
bool ToolRulesSingleton::more_below(double content_height, double scroll_y, double height) const {
  return toolbar::more_below(content_height, scroll_y, height);
}
double ToolRulesSingleton::sample_height(double w) const { return toolbar::sample_height(w); }
QString ToolRulesSingleton::width_readout(double w) const { return toolbar::width_readout(w); }
bool ToolRulesSingleton::tool_active(const QString& tool, const QString& id) const {
  return toolbar::tool_active(tool, id);
}
bool ToolRulesSingleton::ends_text_edit(const QString& tool, const QString& id, int selected_mark,
                                        const QString& selected_kind) const {
  return toolbar::ends_text_edit(tool, id, selected_mark, selected_kind);
}
int ToolRulesSingleton::arrow_heads_after(const QString& id, int arrow_heads) const {
  return toolbar::arrow_heads_after(id, arrow_heads);
}

}  // namespace qm::toolbar
