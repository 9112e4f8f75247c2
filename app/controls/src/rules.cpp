#include "qm/controls/rules.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qm::controls {

Look look_of(int mode) {
  if (mode == 1) return Look::dark;
  if (mode == 2) return Look::high_contrast;
  return Look::light;
}

KeyAction button_key_action(int key, const QString& text, bool escape_enabled, bool arrow_navigation) {
  // Qt reports Return as "\r"; either line break counts, as do the key codes,
  // so Ctrl and Shift combinations (whose text may be empty) still activate.
  if (text == QStringLiteral("\n") || text == QStringLiteral("\r") || key == Qt::Key_Return ||
      key == Qt::Key_Enter)
    return KeyAction::click;
  if (text == QStringLiteral(" ") || key == Qt::Key_Space) return KeyAction::click;
  if (text == QString(QChar(0x1b)) || key == Qt::Key_Escape)
    return escape_enabled ? KeyAction::escape : KeyAction::reject;
  if (arrow_navigation) {
    if (key == Qt::Key_Down) return KeyAction::focus_next;
    if (key == Qt::Key_Up) return KeyAction::focus_previous;
  }
  return KeyAction::reject;
}

int grapheme_count(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

double caps_letter_spacing(const QString& text) { return grapheme_count(text) <= 6 ? 0.3 : 0.0; }

QString caps_text(const QString& text) { return text.toUpper(); }

double shortcut_chip_width(double min_width, double text_width) {
  return std::max(min_width, text_width + 14.0);
}

namespace {
constexpr int window_margin = 3;  // cards kept beyond each edge of the viewport

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

int strip_window_capacity(double view_width, const StripGeometry& g) {
  const double w = std::clamp(finite_or_zero(view_width), 0.0, 1e7);
  const double pitch = g.pitch > 1.0 ? g.pitch : 1.0;
  // A viewport of w shows at most ceil(w / pitch) + 2 cards, partly cut ones included.
  return static_cast<int>(std::ceil(w / pitch)) + 2 + 2 * window_margin;
}

namespace {
// The cards with any pixel in view from `left` (captions included), as first and last card;
// both may lie outside the rows.
std::pair<double, double> seen_cards(double left, double view_width, const StripGeometry& g) {
  const double l = std::clamp(finite_or_zero(left), -1e9, 1e9);
  const double w = std::clamp(finite_or_zero(view_width), 0.0, 1e7);
  const double pitch = g.pitch > 1.0 ? g.pitch : 1.0;
  const double first = std::floor((l - g.lead - g.card_width - g.caption_overhang) / pitch) + 1.0;
  const double last = std::ceil((l + w - g.lead + g.caption_overhang) / pitch) - 1.0;
  return {first, std::max(first, last)};
}
}  // namespace

StripWindow strip_window(double view_left, double view_width, int rows) {
  return strip_window(view_left, view_left, view_width, rows);
}

StripWindow strip_window(double view_left, double target_left, double view_width, int rows,
                         const StripGeometry& g) {
  const int capacity = strip_window_capacity(view_width, g);
  const int n = std::min(std::max(rows, 0), capacity);
  if (n == 0) return {};
  auto [lo, hi] = seen_cards(view_left, view_width, g);
  const auto [target_lo, target_hi] = seen_cards(target_left, view_width, g);
  if (std::max(hi, target_hi) - std::min(lo, target_lo) + 1 <= capacity) {
    lo = std::min(lo, target_lo);
    hi = std::max(hi, target_hi);
  }
  // The spare slots go half before and half after the cards in view.
  const double spare = std::max(0.0, capacity - (hi - lo + 1));
  const double first = std::clamp(lo - std::floor(spare / 2), 0.0, static_cast<double>(rows - n));
  return {static_cast<int>(first), n};
}


int current_slide_page_count(std::span<const int> slide_page_counts, int current_slide, int fallback) {
  if (current_slide < 0) return 0;
  if (static_cast<std::size_t>(current_slide) < slide_page_counts.size())
    return slide_page_counts[static_cast<std::size_t>(current_slide)];
  return fallback;
}

}  // namespace qm::controls
