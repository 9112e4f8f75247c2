#include "qm/controls/rules.hpp"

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

}  // namespace qm::controls
