/*
 * Supplies the texts, sizes and positions for the rail's wide buttons, mark rows, tooltips and
 * "more" line. Kind names and icons share one table, searched by exact match, and each lookup has
 * its own fallback for an unknown kind. The functions depend only on their arguments and the
 * constant table.
 */
#include "qm/toolbar/side_panel.hpp"

#include <algorithm>
#include <cmath>

namespace qm::toolbar {

namespace {

struct KindInfo {
  const char16_t* kind;
  const char16_t* name;
  const char* icon;
};

const KindInfo kinds[] = {
    {u"pen", u"Bút", "pencil"},         {u"hi", u"Tô sáng", "highlighter"}, {u"line", u"Đường", "slash"},
    {u"arrow", u"Mũi tên", "move-up-right"}, {u"rect", u"Khung", "square"},   {u"ellipse", u"Elip", "circle"},
    {u"cloud", u"Mây", "revision-cloud"},    {u"text", u"Chữ", "type"},       {u"note", u"Ghi chú", "sticky-note"},
};

// Returns a pointer into the static table, or null for an unknown kind, so callers must check it
// before use.
const KindInfo* find_kind(const QString& kind) {
  for (const auto& k : kinds)
    if (kind == QString::fromUtf16(k.kind)) return &k;
  return nullptr;
}

}  // namespace

bool action_available(const QString& action, bool can_undo, int mark_count) {
  if (action == QLatin1String("undo")) return can_undo;
  if (action == QLatin1String("clear")) return mark_count > 0;
  return false;
}

double wide_button_height(bool dense) { return dense ? 34 : 38; }

// Centres a 136 px button in the rail less 16 px: 172 gives (172 - 152) / 2 = 10. A narrower rail
// gives 0, not a negative x.
double wide_button_x(double rail_width) { return std::max(rail_width - 16 - 136, 0.0) / 2; }

double icon_y(double button_height) { return (button_height - 16) / 2; }

double compact_tooltip_y(double window_y) { return window_y + 17; }

bool tooltip_withdraws(const QString& tooltip_text, const QString& own_text) {
  // Without the isEmpty test, two empty texts would count as a match.
  return !own_text.isEmpty() && tooltip_text == own_text;
}

// Clears the hover only if this row still holds it, so a late leave cannot undo the next row's
// hover.
int hover_after_leave(int hover_mark, int row_id) { return hover_mark == row_id ? -1 : hover_mark; }

double mark_text_width(double rail_width) { return std::max(rail_width - 60, 0.0); }

QString ordinal_text(int index) {
  const int n = index + 1;
  return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
}

QString kind_name(const QString& kind) {
  const KindInfo* k = find_kind(kind);
  return k ? QString::fromUtf16(k->name) : QStringLiteral("Nét");
}

QString kind_icon(const QString& kind) {
  const KindInfo* k = find_kind(kind);
  return QLatin1String(k ? k->icon : "pencil");
}

QString mark_label(const QString& name, const QString& kind, const QString& text) {
  const bool has_text = kind == QLatin1String("text") || kind == QLatin1String("note");
  if (has_text && !text.isEmpty()) return name + QStringLiteral(" · ") + text;
  return name;
}

double output_coordinate(double output_size, double percent) {
  const double v = output_size * percent / 100.0;
  // Catches a non-finite input as well as a product that overflows.
  if (!std::isfinite(v)) return 0;
  return std::round(v) + 0.0;  // + 0.0 turns -0 into 0
}

bool more_line_shown(int mark_count, int marks_shown) { return marks_shown < mark_count; }

QString more_text(const QString& pattern, int mark_count, int marks_shown) {
  QString out = pattern;
  return out.replace(QStringLiteral("{}"), QString::number(std::max(mark_count - marks_shown, 0)));
}

}  // namespace qm::toolbar
