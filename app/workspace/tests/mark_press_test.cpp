#include "qm/workspace/mark_press.hpp"

#include "qm/core/mark_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qm::workspace;

namespace {

// A mark drawn 200 × 100 px in a box of the same size, its stroke 2 px wide
// (so a press counts within 1 + 6 px of the line). The ink points into `path`.
MarkInk ink(const char* kind, std::string_view path, bool fill = false) {
  return {kind, path, fill, 200, 100, 200, 100, 2};
}

// The path the canvas rows give a mark of `kind` in a 200 × 100 px box.
std::string shape_path(qm::core::ToolKind kind) {
  qm::core::Mark m;
  m.kind = kind;
  m.width = 2;
  return qm::core::mark_path(m, {0, 0, 1000, 500, 200, 100, 1}).text;
}

struct Press {
  float x, y;
  bool takes;
};

void expect_presses(const MarkInk& m, std::initializer_list<Press> presses) {
  for (const Press& p : presses)
    EXPECT_EQ(mark_takes_press(m, p.x, p.y), p.takes) << m.kind << " at " << p.x << "," << p.y;
}

TEST(MarkPress, AnOutlineTakesPressesOnItsLineOnly) {
  const std::string rect = "M 0 0 L 200 0 L 200 100 L 0 100 Z";
  expect_presses(ink("rect", rect), {
                                        {100, 50, false},  // the empty middle
                                        {30, 30, false},
                                        {100, 3, true},    // on the top side
                                        {100, 7, true},    // half the stroke and 6 px off it
                                        {100, 7.5f, false},
                                        {196, 60, true},   // the right side
                                        {4, 96, true},     // a corner
                                        {12, 12, false},   // inside, near the corner
                                    });
  expect_presses(ink("ellipse", shape_path(qm::core::ToolKind::Ellipse)), {
                                                                              {100, 50, false},
                                                                              {100, 2, true},
                                                                              {2, 50, true},
                                                                              {198, 50, true},
                                                                              // The box's empty corners.
                                                                              {5, 5, false},
                                                                              {195, 95, false},
                                                                          });
  const std::string cloud = shape_path(qm::core::ToolKind::Cloud);
  ASSERT_FALSE(cloud.empty());
  expect_presses(ink("cloud", cloud), {
                                          {100, 50, false},
                                          {60, 50, false},
                                          {0, 0, true},  // the first bump starts at the box's corner
                                      });
}

TEST(MarkPress, AFillTakesPressesInside) {
  const std::string rect = "M 0 0 L 200 0 L 200 100 L 0 100 Z";
  expect_presses(ink("rect", rect, true), {{100, 50, true}, {12, 12, true}, {100, 3, true}});
  expect_presses(ink("ellipse", shape_path(qm::core::ToolKind::Ellipse), true),
                 {{100, 50, true}, {5, 5, false}});
  EXPECT_TRUE(mark_covers(ink("rect", rect, true), 100, 50));
  EXPECT_FALSE(mark_covers(ink("rect", rect, true), 210, 50));
  EXPECT_FALSE(mark_covers(ink("ellipse", shape_path(qm::core::ToolKind::Ellipse), true), 5, 5));
  // An outline hides nothing, not even on its line.
  EXPECT_FALSE(mark_covers(ink("rect", rect), 100, 50));
  EXPECT_FALSE(mark_covers(ink("rect", rect), 100, 1));
}

TEST(MarkPress, StrokesTakePressesOnTheirLine) {
  expect_presses(ink("pen", "M 0 0 L 100 50 L 200 0"), {
                                                            {100, 50, true},
                                                            {50, 25, true},
                                                            {50, 32, true},  // 6.3 px from the line
                                                            {50, 34, false},  // 8.1 px
                                                            {100, 95, false},
                                                            {10, 90, false},  // the box's empty corner
                                                        });
  // A dashed line: its gaps are narrower than the reach of the dashes.
  expect_presses(ink("line", "M 0 50 L 10 50 M 15 50 L 25 50"), {{12.5f, 50, true}, {12.5f, 60, false}});
  // A line with an arrow head: the shaft by its line, the head by its fill;
  // the shaft hides nothing, the head does.
  const MarkInk arrow = ink("arrow", "M 0 50 L 200 50 M 200 50 L 180 60 L 180 40 Z", true);
  expect_presses(arrow, {{100, 50, true}, {100, 80, false}, {190, 52, true}});
  EXPECT_FALSE(mark_covers(arrow, 100, 50));
  EXPECT_TRUE(mark_covers(arrow, 192, 50));
  EXPECT_FALSE(mark_covers(ink("pen", "M 0 0 L 100 50 L 200 0"), 100, 50));
}

TEST(MarkPress, TextAndNotesTakeTheirWholeBox) {
  for (const char* kind : {"text", "note"}) {
    const MarkInk m = ink(kind, "");
    expect_presses(m, {{100, 50, true}, {1, 1, true}, {199, 99, true}, {200, 50, false}, {-1, 50, false}});
    EXPECT_TRUE(mark_covers(m, 100, 50));
    EXPECT_FALSE(mark_covers(m, 250, 50));
  }
}

TEST(MarkPress, TheLineIsWhereTheShapeDrawsIt) {
  // A view box half the box's size is drawn twice as large, centred.
  MarkInk scaled{"rect", "M 0 0 L 100 0 L 100 50 L 0 50 Z", false, 100, 50, 200, 100, 2};
  expect_presses(scaled, {{100, 3, true}, {100, 50, false}, {196, 50, true}});
  // A view box of another shape keeps its aspect and sits in the middle.
  MarkInk narrow{"rect", "M 0 0 L 100 0 L 100 100 L 0 100 Z", false, 100, 100, 200, 100, 2};
  expect_presses(narrow, {{50, 50, true}, {150, 50, true}, {100, 50, false}, {10, 50, false}});
  // A wider stroke reaches further.
  MarkInk wide = ink("rect", "M 0 0 L 200 0 L 200 100 L 0 100 Z");
  wide.stroke_px = 10;
  expect_presses(wide, {{100, 11, true}, {100, 11.5f, false}});
}

TEST(MarkPress, AMarkWithNothingToMeasureTakesItsBox) {
  for (const char* path : {"", "M 0 zz"}) {
    const MarkInk m = ink("rect", path);
    expect_presses(m, {{100, 50, true}, {0, 0, true}, {200, 50, false}});
    EXPECT_FALSE(mark_covers(m, 100, 50));
  }
  MarkInk no_view = ink("rect", "M 0 0 L 200 0");
  no_view.view_width = 0;
  expect_presses(no_view, {{100, 50, true}});
  expect_presses(ink("rect", "M 0 0 L 200 0 L 200 100 L 0 100 Z"), {{NAN, 50, false}, {INFINITY, 0, false}});
}

}  // namespace
