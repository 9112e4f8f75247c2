/*
 * Decides what the style panel shows, where it sits and how its controls react. style_target picks
 * the kind to edit, and style_rows turns that result into row flags. The steppers take their delta
 * and limits from one rule table and work in float, while the geometry, tooltip and key functions
 * are plain calculations. Nothing is stored here, so the caller keeps each returned value.
 */
#include "qm/toolbar/style_panel.hpp"

#include "qm/controls/rules.hpp"

#include <QtCore/qnamespace.h>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace qm::toolbar {

namespace {

bool is_one_of(const QString& kind, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (kind == QLatin1String(n)) return true;
  return false;
}

// Halves away from zero; adding 0.0 turns -0 into 0.
QString whole_number(double v) { return QString::number(std::round(v) + 0.0, 'f', 0); }

// Limits are floats because the step functions return them as such: a value stopped at the opacity
// minimum equals 0.1f widened to double, not the double 0.1.
struct StepRule {
  double delta;
  float low;
  float high;
  bool widened;  // the step is taken in double precision, then rounded back
};

StepRule rule_of(Stepper which) {
  switch (which) {
  case Stepper::opacity: return {0.1, 0.1f, 1.0f, true};
  case Stepper::width: return {1.0, 1.0f, 20.0f, false};
  case Stepper::cloud: return {0.02, 0.05f, 0.5f, true};
  case Stepper::font: return {2.0, 8.0f, 96.0f, false};
  }
  return {0, 0, 0, false};
}

// Steps of 0.1 and 0.02 have no exact float form, so the widened path applies the double delta and
// rounds once. Whole-number deltas are exact in float and need no detour.
float moved(const StepRule& r, float v, double sign) {
  if (r.widened) return static_cast<float>(static_cast<double>(v) + sign * r.delta);
  return v + static_cast<float>(sign * r.delta);
}

}  // namespace

StyleTarget style_target(int selected_mark, const QString& selected_kind, const QString& tool) {
  StyleTarget t;
  // Index 0 is a valid selection; only a negative index falls back to the tool.
  t.kind = selected_mark >= 0 ? selected_kind : tool;
  t.is_text = is_one_of(t.kind, {"text", "note"});
  t.is_shape = is_one_of(t.kind, {"rect", "ellipse", "cloud"});
  t.has_style = t.is_text || t.is_shape || is_one_of(t.kind, {"pen", "hi", "line", "arrow"});
  return t;
}

// A kind without a style of its own, such as "select", turns on all seven rows, which is why most
// conditions start with !t.has_style.
StyleRows style_rows(const StyleTarget& t) {
  StyleRows r;
  r.stroke_width = !t.is_text;
  r.line_style = !t.is_text;
  r.fill = !t.has_style || t.is_shape;
  r.arrow_heads = !t.has_style || is_one_of(t.kind, {"line", "arrow"});
  r.cloud_bumps = !t.has_style || t.kind == QLatin1String("cloud");
  r.font_size = !t.has_style || t.is_text;
  r.text_content = !t.has_style || t.is_text;
  return r;
}

// QT_TR_NOOP only marks the text for extraction, so the returned string is the untranslated source
// text.
QString panel_title(const QString& k) {
  if (k == QLatin1String("pen")) return QStringLiteral(QT_TR_NOOP("Bút"));
  if (k == QLatin1String("hi")) return QStringLiteral(QT_TR_NOOP("Tô sáng"));
  if (k == QLatin1String("line")) return QStringLiteral(QT_TR_NOOP("Đường"));
  if (k == QLatin1String("arrow")) return QStringLiteral(QT_TR_NOOP("Mũi tên"));
  if (k == QLatin1String("rect")) return QStringLiteral(QT_TR_NOOP("Khung"));
  if (k == QLatin1String("ellipse")) return QStringLiteral(QT_TR_NOOP("Elip"));
  if (k == QLatin1String("cloud")) return QStringLiteral(QT_TR_NOOP("Mây"));
  if (k == QLatin1String("text")) return QStringLiteral(QT_TR_NOOP("Chữ"));
  if (k == QLatin1String("note")) return QStringLiteral(QT_TR_NOOP("Ghi chú"));
  return QStringLiteral(QT_TR_NOOP("Nét & màu"));
}

QString colour_caption(const QString& k) {
  if (k == QLatin1String("note")) return QStringLiteral(QT_TR_NOOP("MÀU GIẤY"));
  if (k == QLatin1String("text")) return QStringLiteral(QT_TR_NOOP("MÀU CHỮ"));
  return QStringLiteral(QT_TR_NOOP("MÀU NÉT"));
}

QString text_placeholder(const QString& k) {
  if (k == QLatin1String("note")) return QStringLiteral(QT_TR_NOOP("Nội dung ghi chú…"));
  return QStringLiteral(QT_TR_NOOP("Nội dung chữ…"));
}

PanelGeometry panel_geometry(double w, double h, bool presenting) {
  PanelGeometry g;
  g.panel_width = std::min(w - 16, 224.0);
  g.content_width = g.panel_width - 20;
  g.x = w - g.panel_width - 24;
  g.bottom = presenting ? h : h - 64;
  // While bottom lies between 394 and 794, the height absorbs the change and y stays 184, since
  // 194 is 184 plus the 10 px gap. Below that the height holds at 200 and the panel moves up, but
  // not above y = 8.
  g.max_height = std::clamp(g.bottom - 194, 200.0, 600.0);
  g.y = std::max(std::min(g.bottom - 10 - g.max_height, 184.0), 8.0);
  return g;
}

double panel_height(double max_height, double column_height) { return std::min(max_height, column_height + 20); }

double text_field_height(double text_height) {
  if (!std::isfinite(text_height)) return 54;
  return std::max(54.0, text_height + 16);
}

double scroll_width(double content_width, double column_min_width) {
  return std::max(content_width, column_min_width);
}

double column_offset(double content_width, double column_min_width) {
  // Half of the overflow: a 203 px column in 164 px of content gives 19.5, and a column that fits
  // gives 0.
  return (scroll_width(content_width, column_min_width) - content_width) / 2;
}

// Looks at length alone, counted in graphemes: six characters, or seven to leave space for a
// leading "#".
bool hex_ready(const QString& text) {
  const int n = qm::controls::grapheme_count(text);
  return n >= 6 && n < 8;
}

double step_down(Stepper which, double value) {
  const StepRule r = rule_of(which);
  const float v = static_cast<float>(value);
  // Tested after narrowing, so a double too large for float also lands on the limit.
  if (!std::isfinite(v)) return r.low;
  const float next = moved(r, v, -1);
  // Only the lower limit applies here: a width of 25 steps to 24, although the upper limit is 20.
  return std::max(next, r.low);
}

double step_up(Stepper which, double value) {
  const StepRule r = rule_of(which);
  const float v = static_cast<float>(value);
  if (!std::isfinite(v)) return r.high;
  const float next = moved(r, v, +1);
  // Only the upper limit applies here: a width of 25 steps to 20, and 0.5 steps to 1.5.
  return std::min(next, r.high);
}

QString readout(Stepper which, double value) {
  if (!std::isfinite(value)) value = 0;
  switch (which) {
  case Stepper::opacity: return whole_number(value * 100) + QLatin1Char('%');
  case Stepper::cloud: return whole_number(value * 100);
  case Stepper::width:
  case Stepper::font: return whole_number(value) + QStringLiteral(" px");
  }
  return {};
}

// Clamped at 0 because bubble_x reads a negative x as "no place given".
double tooltip_x_for(double control_x) { return std::max(control_x - 40, 0.0); }
double tooltip_y_for(double control_y) { return control_y - 22; }

double bubble_x(double tooltip_x, bool presenting, double bubble_width, double window_width) {
  // NaN fails the comparison too and takes the default place.
  const double x = tooltip_x >= 0 ? tooltip_x : presenting ? 8 : 160;
  if (!std::isfinite(window_width) || window_width <= 0 || !std::isfinite(bubble_width)) return x;
  // A long English text near the right edge was cut by the window.
  return std::max(std::min(x, window_width - bubble_width), 0.0);
}

TextFieldKey text_field_key(int key, bool control, bool presenting) {
  // Tested first, so Escape works with or without control and also while presenting.
  if (key == Qt::Key_Escape) return TextFieldKey::escape;
  if (!control || presenting) return TextFieldKey::none;
  if (key == Qt::Key_S) return TextFieldKey::save;
  if (key == Qt::Key_O) return TextFieldKey::open;
  return TextFieldKey::none;
}

}  // namespace qm::toolbar
