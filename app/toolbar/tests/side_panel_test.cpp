/*
 * Checks the side panel's helper functions with small tables of inputs and expected results. The
 * rows sit mostly at the edges: the last value before a clamp, unknown kinds, empty texts,
 * negative counts and non-finite numbers. Each test calls the functions directly and shares no
 * state with the others, so they can run in any order.
 */
#include "qm/toolbar/side_panel.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace qm::toolbar;

namespace {

// Each action must look at its own input only: undo ignores the mark count and clear ignores
// can_undo. A count of -1 acts like no marks, and an unknown action such as "redo" is unavailable
// whatever the inputs.
TEST(SidePanel, Availability) {
  struct Case {
    const char* action;
    bool can_undo;
    int marks;
    bool available;
  };
  const std::vector<Case> cases = {
      {"undo", true, 0, true},   {"undo", false, 5, false}, {"clear", false, 1, true},
      {"clear", true, 0, false}, {"clear", true, -1, false}, {"redo", true, 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(action_available(QString::fromLatin1(c.action), c.can_undo, c.marks), c.available)
        << c.action << " " << c.can_undo << " " << c.marks;
}

TEST(SidePanel, WideButtonGeometry) {
  EXPECT_EQ(wide_button_height(true), 34);
  EXPECT_EQ(wide_button_height(false), 38);
  // The 16 px icon is centred: (34 - 16) / 2 = 9.
  EXPECT_EQ(icon_y(34), 9);
  EXPECT_EQ(icon_y(38), 11);
  EXPECT_EQ(wide_button_x(152), 0);
  EXPECT_EQ(wide_button_x(120), 0);  // never negative on a narrow rail
  // 172 - 16 - 136 leaves 20 px, split evenly between both sides.
  EXPECT_EQ(wide_button_x(172), 10);
}

TEST(SidePanel, MarkRowTextWidth) {
  struct Case {
    double rail, width;
  };
  // From x 44 to 16 px before the rail's edge: 92 on the 152 px rail.
  const Case cases[] = {{152, 92}, {172, 112}, {60, 0}, {0, 0}};
  // The 60 px rail is the exact point where no width is left; the 0 px rail would give -60 without
  // the clamp.
  for (const Case& c : cases) EXPECT_EQ(mark_text_width(c.rail), c.width) << c.rail;
}

TEST(SidePanel, Tooltip) {
  EXPECT_EQ(compact_tooltip_y(300), 317);
  EXPECT_TRUE(tooltip_withdraws(QStringLiteral("Undo · Ctrl+Z"), QStringLiteral("Undo · Ctrl+Z")));
  EXPECT_FALSE(tooltip_withdraws(QStringLiteral("Other"), QStringLiteral("Undo · Ctrl+Z")));
  // Two empty texts are equal, yet must not count as the button's own tooltip.
  EXPECT_FALSE(tooltip_withdraws(QString(), QString()));
}

TEST(SidePanel, HoverAfterLeave) {
  EXPECT_EQ(hover_after_leave(7, 7), -1);
  EXPECT_EQ(hover_after_leave(8, 7), 8);  // another row took the hover meanwhile
  EXPECT_EQ(hover_after_leave(-1, 7), -1);
}

TEST(SidePanel, Ordinals) {
  // Indexes 8 and 9 straddle the point where the leading zero stops, since the shown number is the
  // index plus one.
  const std::vector<std::pair<int, const char*>> cases = {{0, "01"}, {3, "04"}, {8, "09"}, {9, "10"}, {122, "123"}};
  for (const auto& [i, text] : cases) EXPECT_EQ(ordinal_text(i), QLatin1String(text)) << i;
}

TEST(SidePanel, KindNamesAndIcons) {
  struct Case {
    const char* kind;
    QString name;
    const char* icon;
  };
  // The last rows cover the fallback pair. "Pen" is among them because the lookup is
  // case-sensitive, and a known kind in the wrong case counts as unknown.
  const std::vector<Case> cases = {
      {"pen", QStringLiteral("Bút"), "pencil"},          {"hi", QStringLiteral("Tô sáng"), "highlighter"},
      {"line", QStringLiteral("Đường"), "slash"},         {"arrow", QStringLiteral("Mũi tên"), "move-up-right"},
      {"rect", QStringLiteral("Khung"), "square"},        {"ellipse", QStringLiteral("Elip"), "circle"},
      {"cloud", QStringLiteral("Mây"), "revision-cloud"}, {"text", QStringLiteral("Chữ"), "type"},
      {"note", QStringLiteral("Ghi chú"), "sticky-note"}, {"eraser", QStringLiteral("Nét"), "pencil"},
      {"select", QStringLiteral("Nét"), "pencil"},        {"", QStringLiteral("Nét"), "pencil"},
      {"Pen", QStringLiteral("Nét"), "pencil"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_name(QString::fromLatin1(c.kind)), c.name) << c.kind;
    EXPECT_EQ(kind_icon(QString::fromLatin1(c.kind)), QLatin1String(c.icon)) << c.kind;
  }
}

TEST(SidePanel, Labels) {
  struct Case {
    const char* name;
    const char* kind;
    QString text;
    QString label;
  };
  // The name is used as passed and never looked up from the kind, so "Notes" survives for "note".
  // Text is appended only for "text" and "note"; the "pen" and "eraser" rows carry a text that
  // must be dropped.
  const std::vector<Case> cases = {
      {"Chữ", "text", QStringLiteral("abc"), QStringLiteral("Chữ · abc")},
      {"Chữ", "text", QString(), QStringLiteral("Chữ")},
      {"Notes", "note", QStringLiteral("a\nb"), QStringLiteral("Notes · a\nb")},  // line breaks kept
      {"Ghi chú", "note", QString(), QStringLiteral("Ghi chú")},
      {"Pen", "pen", QStringLiteral("ignored"), QStringLiteral("Pen")},
      {"Nét", "eraser", QStringLiteral("x"), QStringLiteral("Nét")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mark_label(QString::fromUtf8(c.name), QString::fromLatin1(c.kind), c.text), c.label) << c.kind;
}

TEST(SidePanel, Coordinates) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double size, percent, value;
  };
  // On a size of 100 a percentage maps to itself, which exposes the rounding: 12.5 becomes 13 and
  // -12.5 becomes -13, both away from zero.
  const std::vector<Case> cases = {
      {1920, 12.5, 240}, {1920, 50, 960}, {1080, 25, 270}, {1920, 0, 0},     {100, 12.5, 13},
      {100, -12.5, -13}, {100, -0.4, 0},  {1920, nan, 0},  {1920, inf, 0},
  };
  for (const auto& c : cases) {
    const double v = output_coordinate(c.size, c.percent);
    EXPECT_EQ(v, c.value) << c.size << " " << c.percent;
    // EXPECT_EQ treats -0 and 0 as equal, so the sign bit needs its own check. The -0.4 row is the
    // one that rounds to -0 before the correction.
    EXPECT_FALSE(std::signbit(v) && v == 0) << "negative zero for " << c.percent;
  }
}

TEST(SidePanel, MoreLine) {
  struct Case {
    int n, shown;
    bool line;
    const char* text;
  };
  // With no marks and one row shown the difference is -1; the text must still read 0 and the line
  // stay hidden.
  const std::vector<Case> cases = {
      {5, 4, true, "+1 more"}, {4, 3, true, "+1 more"}, {3, 1, true, "+2 more"},
      {4, 4, false, "+0 more"}, {0, 1, false, "+0 more"}, {1000, 4, true, "+996 more"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(more_line_shown(c.n, c.shown), c.line) << c.n;
    EXPECT_EQ(more_text(QStringLiteral("+{} more"), c.n, c.shown), QLatin1String(c.text)) << c.n;
  }
  // The placeholder is filled wherever it stands in a translated pattern, and the rest of the text
  // is kept.
  EXPECT_EQ(more_text(QStringLiteral("+{} đánh dấu nữa"), 5, 4), QStringLiteral("+1 đánh dấu nữa"));
}

}  // namespace
