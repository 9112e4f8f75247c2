#include "qm/toolbar/rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qm::toolbar;

namespace {

TEST(RailSizing, HeightClasses) {
  struct Case {
    double h;
    bool compact, dense;
    double spacing, pad_top, pad_bottom, gap, button, icon_top, label_top, row, reserved;
  };
  const std::vector<Case> cases = {
      {400, true, true, 3, 4, 6, 4, 40, 2, 22, 28, 440},
      {519, true, true, 3, 4, 6, 4, 40, 2, 22, 28, 440},
      {519.9, true, true, 3, 4, 6, 4, 40, 2, 22, 28, 440},
      {520, false, true, 6, 6, 12, 4, 44, 4, 25, 28, 539},
      {689, false, true, 6, 6, 12, 4, 44, 4, 25, 28, 539},
      {689.99, false, true, 6, 6, 12, 4, 44, 4, 25, 28, 539},
      {690, false, false, 10, 6, 12, 6, 52, 7, 30, 38, 637},
      {759, false, false, 10, 6, 12, 6, 52, 7, 30, 38, 637},
      {760, false, false, 10, 6, 12, 6, 52, 7, 30, 38, 637},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    const RailSizing s = rail_sizing(c.h, 0);
    EXPECT_EQ(s.compact, c.compact);
    EXPECT_EQ(s.dense, c.dense);
    EXPECT_EQ(s.column_spacing, c.spacing);
    EXPECT_EQ(s.padding_top, c.pad_top);
    EXPECT_EQ(s.padding_bottom, c.pad_bottom);
    EXPECT_EQ(s.grid_row_gap, c.gap);
    EXPECT_EQ(s.button_height, c.button);
    EXPECT_EQ(s.icon_top, c.icon_top);
    EXPECT_EQ(s.label_top, c.label_top);
    EXPECT_EQ(s.mark_row_height, c.row);
    EXPECT_EQ(s.reserved_height, c.reserved);
    EXPECT_DOUBLE_EQ(s.free_height, c.h - c.reserved - 12);
  }
}

TEST(RailSizing, MarksAndShortcutBoxes) {
  struct Case {
    double h;
    int n;
    bool tall_hint, fit;
    int shown;
    bool more_line;
    double need;
    bool box_a, box_b;
  };
  const std::vector<Case> cases = {
      // no marks, tall rail but only 41 px left: the short empty state, no box
      {690, 0, false, true, 0, false, 44, false, false},
      // no marks with 151 px left: the tall empty state, the second box
      {800, 0, true, true, 0, false, 112, false, true},
      // one mark: 113 px stay, the first box
      {800, 1, true, true, 1, false, 38, true, false},
      // two marks: 55 px stay, too little for either box
      {780, 2, true, true, 2, false, 76, false, false},
      // ten marks on a medium rail: one row and the "more" line
      {600, 10, false, false, 1, true, 52, false, false},
      // nine marks, four shown
      {688, 9, false, false, 4, true, 136, false, false},
      // five marks with ample room: still four rows and the line
      {1200, 5, true, false, 4, true, 176, true, false},
      // three marks that fit: all three, no line
      {1200, 3, true, true, 3, false, 114, true, false},
      // with marks the second box needs 66 px left
      {772, 1, true, true, 1, false, 38, false, true},
      {760, 2, false, true, 2, false, 76, false, false},
      // no marks on a rail below 760 never shows the second box
      {759, 0, false, true, 0, false, 44, false, false},
      // a short rail: room is negative, one row is still shown
      {300, 2, false, false, 1, true, 52, false, false},
      // a missing model counts as no marks
      {800, -1, true, true, 0, false, 112, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " / " << c.n);
    const RailSizing s = rail_sizing(c.h, c.n);
    EXPECT_EQ(s.empty_hint_tall, c.tall_hint);
    EXPECT_EQ(s.marks_fit, c.fit);
    EXPECT_EQ(s.marks_shown, c.shown);
    EXPECT_EQ(s.more_line, c.more_line);
    EXPECT_EQ(s.marks_need, c.need);
    EXPECT_EQ(s.shortcuts_a_visible, c.box_a);
    EXPECT_EQ(s.shortcuts_b_visible, c.box_b);
  }
}

TEST(RailSizing, AtMostOneShortcutBox) {
  for (double h = 300; h <= 1400; h += 7)
    for (int n = 0; n <= 12; ++n) {
      const RailSizing s = rail_sizing(h, n);
      EXPECT_FALSE(s.shortcuts_a_visible && s.shortcuts_b_visible) << h << " / " << n;
      if (s.compact) {
        EXPECT_FALSE(s.shortcuts_a_visible || s.shortcuts_b_visible) << h;
      }
      EXPECT_GE(s.marks_shown, n == 0 ? 0 : 1);
      EXPECT_LE(s.marks_shown, 4);
    }
}

TEST(RailSizing, CountText) {
  EXPECT_EQ(count_text(0), "00");
  EXPECT_EQ(count_text(7), "07");
  EXPECT_EQ(count_text(10), "10");
  EXPECT_EQ(count_text(123), "123");
  EXPECT_EQ(count_text(-1), "00");
}

TEST(RailSizing, MoreBelow) {
  struct Case {
    double content, scroll, h;
    bool want;
  };
  const std::vector<Case> cases = {
      {651, 0, 651, false},      // fits exactly
      {652, 0, 651, false},      // 1 px below is not more
      {652.5, 0, 651, true},
      {900, 0, 651, true},
      {900, 247, 651, true},     // 2 px left
      {900, 248, 651, false},    // within 1 px of the end
      {900, 249, 651, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(more_below(c.content, c.scroll, c.h), c.want) << c.content << " " << c.scroll;
}

TEST(StrokeSection, SampleAndReadout) {
  struct Case {
    double width;
    double sample;
    const char* readout;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {0.4, 1, "0 px"},   {2.5, 2.5, "3 px"}, {3, 3, "3 px"},      {12.4, 6, "12 px"},
      {12, 6, "12 px"},   {20, 6, "20 px"},   {1, 1, "1 px"},      {0.5, 1, "1 px"},
      {-0.4, 1, "0 px"},  {-2.5, 1, "-3 px"}, {nan, 1, "0 px"},    {inf, 6, "0 px"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(sample_height(c.width), c.sample);
    EXPECT_EQ(width_readout(c.width), QString::fromLatin1(c.readout));
  }
}

TEST(ToolButtons, ActiveIsAnExactMatch) {
  EXPECT_TRUE(tool_active("pen", "pen"));
  EXPECT_FALSE(tool_active("Pen", "pen"));
  EXPECT_FALSE(tool_active("pen ", "pen"));
  EXPECT_FALSE(tool_active("", "select"));
}

TEST(ToolButtons, SelectRules) {
  struct Case {
    const char* tool;
    const char* id;
    int selected;
    const char* kind;
    bool ends_edit;
  };
  const std::vector<Case> cases = {
      {"select", "pen", 3, "text", true},
      {"text", "pen", 3, "note", true},
      {"select", "text", 0, "text", true},  // the kind counts, not the old tool
      {"text", "text", 3, "text", false},   // the same tool
      {"select", "pen", 3, "rect", false},
      {"select", "pen", -1, "text", false},
      {"select", "pen", 3, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ends_text_edit(c.tool, c.id, c.selected, c.kind), c.ends_edit) << c.tool << " -> " << c.id;

  struct Heads {
    const char* id;
    int before, after;
  };
  const std::vector<Heads> heads = {
      {"line", 0, 0}, {"line", 1, 0}, {"line", 2, 0}, {"arrow", 0, 1}, {"arrow", 1, 1},
      {"arrow", 2, 2}, {"pen", 0, 0},  {"pen", 2, 2},
  };
  for (const auto& h : heads) EXPECT_EQ(arrow_heads_after(h.id, h.before), h.after) << h.id << " " << h.before;
}

}  // namespace
