/*
 * Checks the rules shared by the controls through direct calls, with neither an application object
 * nor a window. Key handling runs through a table of cases; the other rules are checked value by
 * value, with the spacing and width rules tried on both sides of their limits. The tests share no
 * state, so they can run in any order.
 */
#include "qm/controls/rules.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::controls;

namespace {

TEST(ControlRules, ModeLooks) {
  EXPECT_EQ(look_of(0), Look::light);
  EXPECT_EQ(look_of(1), Look::dark);
  EXPECT_EQ(look_of(2), Look::high_contrast);
  // 5 and -1 are not known modes and must fall back to light.
  EXPECT_EQ(look_of(5), Look::light);
  EXPECT_EQ(look_of(-1), Look::light);
}

TEST(ControlRules, ButtonKeys) {
  struct Case {
    int key;
    QString text;
    bool escape_enabled;
    bool arrows;
    KeyAction want;
  };
  const QString esc(QChar(0x1b));
  const std::vector<Case> cases = {
      {Qt::Key_Return, "\r", false, false, KeyAction::click},
      {Qt::Key_Return, "", false, false, KeyAction::click},  // Ctrl+Return
      {Qt::Key_Enter, "\r", false, false, KeyAction::click},
      {0, "\n", false, false, KeyAction::click},
      {Qt::Key_Space, " ", false, false, KeyAction::click},
      {Qt::Key_Space, "", false, false, KeyAction::click},  // Ctrl+Space
      {Qt::Key_Escape, esc, false, false, KeyAction::reject},
      {Qt::Key_Escape, esc, true, false, KeyAction::escape},
      {Qt::Key_Down, "", false, false, KeyAction::reject},
      {Qt::Key_Up, "", false, false, KeyAction::reject},
      {Qt::Key_Down, "", false, true, KeyAction::focus_next},
      {Qt::Key_Up, "", false, true, KeyAction::focus_previous},
      {Qt::Key_Left, "", false, true, KeyAction::reject},
      {Qt::Key_A, "a", true, true, KeyAction::reject},
      {Qt::Key_Tab, "\t", true, true, KeyAction::reject},
  };
  for (const auto& c : cases)
    EXPECT_EQ(button_key_action(c.key, c.text, c.escape_enabled, c.arrows), c.want) << c.key;
}

TEST(ControlRules, CapsSpacingCountsGraphemes) {
  EXPECT_EQ(caps_letter_spacing("Trang"), 0.3);
  EXPECT_EQ(caps_letter_spacing("Trang PDF"), 0.0);
  EXPECT_EQ(caps_letter_spacing("abcdef"), 0.3);
  EXPECT_EQ(caps_letter_spacing("abcdefg"), 0.0);
  // "ệ" written as e + combining circumflex + combining dot below: one character.
  const QString stacked = QStringLiteral("Vie\u0302\u0323t N");
  // V, i, the e with its two marks, t, the space and N make 6, though the string holds 8 UTF-16
  // units; counting units would lose the spacing.
  EXPECT_EQ(grapheme_count(stacked), 6);
  EXPECT_EQ(caps_letter_spacing(stacked), 0.3);
  EXPECT_EQ(grapheme_count(""), 0);
}

TEST(ControlRules, CapsUpperCasesFullUnicode) {
  EXPECT_EQ(caps_text(QStringLiteral("trang \u1ea1")), QStringLiteral("TRANG \u1ea0"));
  // The sharp s becomes two letters, so the result is longer than the input.
  EXPECT_EQ(caps_text(QStringLiteral("stra\u00dfe")), QStringLiteral("STRASSE"));
  EXPECT_EQ(caps_text("T1"), "T1");
}

TEST(ControlRules, ShortcutChipWidth) {
  EXPECT_EQ(shortcut_chip_width(48, 20), 48);
  EXPECT_EQ(shortcut_chip_width(48, 40), 54);
  EXPECT_EQ(shortcut_chip_width(0, 30), 44);
}

}  // namespace
