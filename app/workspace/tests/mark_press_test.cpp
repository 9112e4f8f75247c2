#include "qm/workspace/mark_press.hpp"

#include "qm/core/mark_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qm::workspace;

namespace {

// A mark drawn 200 × 100 px in a box of the same size. The ink points into `path`.
MarkInk ink(const char* kind, std::string_view path, bool fill = false) {
  return {kind, path, fill, 200, 100, 200, 100};
}

// The path the canvas rows give a mark of `kind` in a 200 × 100 px box.
std::string shape_path(qm::core::ToolKind kind) {
  qm::core::Mark m;
  m.kind = kind;
  m.width = 2;
  return qm::core::mark_path(m, {0, 0, 1000, 500, 200, 100, 1}).text;
}

struct Point {
  float x, y;
  bool covered;
};

void expect_covers(const MarkInk& m, std::initializer_list<Point> points) {
  for (const Point& p : points)
    EXPECT_EQ(mark_covers(m, p.x, p.y), p.covered) << m.kind << " at " << p.x << "," << p.y;
}

const std::string k_rect = "M 0 0 L 200 0 L 200 100 L 0 100 Z";

TEST(MarkCovers, AFillHidesItsInsideOnly) {
  expect_covers(ink("rect", k_rect, true), {{100, 50, true}, {12, 12, true}, {210, 50, false}});
  expect_covers(ink("ellipse", shape_path(qm::core::ToolKind::Ellipse), true),
                {{100, 50, true}, {5, 5, false}, {195, 95, false}});
  const std::string cloud = shape_path(qm::core::ToolKind::Cloud);
  ASSERT_FALSE(cloud.empty());
  expect_covers(ink("cloud", cloud, true), {{100, 50, true}});
}

TEST(MarkCovers, OutlinesAndStrokesHideNothing) {
  // Not even on their own line: a handle drawn beneath still shows through.
  expect_covers(ink("rect", k_rect), {{100, 50, false}, {100, 1, false}, {0, 0, false}});
  expect_covers(ink("ellipse", shape_path(qm::core::ToolKind::Ellipse)), {{100, 50, false}, {100, 2, false}});
  expect_covers(ink("pen", "M 0 0 L 100 50 L 200 0"), {{100, 50, false}, {50, 25, false}});
  // An arrow: the shaft hides nothing, the filled head does.
  const MarkInk arrow = ink("arrow", "M 0 50 L 200 50 M 200 50 L 180 60 L 180 40 Z", true);
  expect_covers(arrow, {{100, 50, false}, {192, 50, true}});
}

TEST(MarkCovers, TextAndNotesHideTheirWholeBox) {
  for (const char* kind : {"text", "note"})
    expect_covers(ink(kind, ""), {{100, 50, true}, {0, 0, true}, {199, 99, true}, {200, 50, false}, {-1, 50, false}});
}

TEST(MarkCovers, TheFillIsWhereTheShapeDrawsIt) {
  // A view box half the box's size is drawn twice as large, centred.
  expect_covers(MarkInk{"rect", "M 0 0 L 100 0 L 100 50 L 0 50 Z", true, 100, 50, 200, 100},
                {{190, 90, true}, {100, 50, true}});
  // A view box of another shape keeps its aspect and sits in the middle.
  expect_covers(MarkInk{"rect", "M 0 0 L 100 0 L 100 100 L 0 100 Z", true, 100, 100, 200, 100},
                {{100, 50, true}, {10, 50, false}, {190, 50, false}});
}

TEST(MarkCovers, AMarkWithNothingToDrawHidesNothing) {
  for (const char* path : {"", "M 0 zz"}) expect_covers(ink("rect", path, true), {{100, 50, false}});
  MarkInk no_view = ink("rect", k_rect, true);
  no_view.view_width = 0;
  expect_covers(no_view, {{100, 50, false}});
  expect_covers(ink("rect", k_rect, true), {{NAN, 50, false}, {INFINITY, 0, false}});
  expect_covers(ink("text", ""), {{NAN, 50, false}});
}

}  // namespace
