#include "qm/workspace/router.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm::workspace;

namespace {

constexpr float slide_w = 1000, slide_h = 500;

TEST(Router, PressGesturesAndAreas) {
  struct Case {
    RouterArea area;
    int crop, scale;
  };
  const Case cases[] = {
      {RouterArea::body, 9, 9},        {RouterArea::left, 0, 9},        {RouterArea::right, 1, 9},
      {RouterArea::top, 2, 9},         {RouterArea::bottom, 3, 9},      {RouterArea::top_left, 4, 8},
      {RouterArea::top_right, 5, 8},   {RouterArea::bottom_left, 6, 8}, {RouterArea::bottom_right, 7, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(press_gesture(c.area, "crop"), c.crop) << static_cast<int>(c.area);
    EXPECT_EQ(press_gesture(c.area, "scale"), c.scale);
    EXPECT_EQ(press_gesture(c.area, "Crop"), c.scale);  // only "crop" is crop mode
  }
  EXPECT_EQ(router_area(1), RouterArea::bottom_right);
  EXPECT_EQ(router_area(42), RouterArea::body);
  const Rect br = router_area_rect(RouterArea::bottom_right, 200, 100);
  EXPECT_EQ(br.x, 190);
  EXPECT_EQ(br.y, 90);
  EXPECT_EQ(br.width, 20);
  const Rect top = router_area_rect(RouterArea::top, 200, 100);
  EXPECT_EQ(top.x, 50);
  EXPECT_EQ(top.y, -6);
  EXPECT_EQ(top.width, 100);
  EXPECT_EQ(top.height, 12);
  const Rect left = router_area_rect(RouterArea::left, 200, 100);
  EXPECT_EQ(left.x, -6);
  EXPECT_EQ(left.y, 25);
  EXPECT_EQ(left.height, 50);
}

TEST(Router, CropArgumentsAreTheMovementSinceThePress) {
  // The frame has travelled since the press: x +2, y +1, w +4 (so its height +4 % of the slide).
  const RouterRow row{12, 21, 44, 2};
  const RouterPress press{5, 5, 10, 20, 40, 2};
  struct Case {
    RouterArea area;
    float dx, dy;
  };
  const Case cases[] = {
      {RouterArea::left, 3, 0},       {RouterArea::right, 5, 0},    {RouterArea::top, 0, 2},
      {RouterArea::bottom, 0, 5},     {RouterArea::top_left, 3, 2}, {RouterArea::top_right, 5, 2},
      {RouterArea::bottom_left, 3, 5}, {RouterArea::bottom_right, 5, 5},
  };
  for (const auto& c : cases) {
    const int code = press_gesture(c.area, "crop");
    const RouterStep s = router_drag_step(c.area, code, false, row, press, slide_w, slide_h, 15, 10);
    ASSERT_TRUE(s.crop) << code;
    EXPECT_FALSE(s.size || s.move);
    EXPECT_EQ(s.crop_code, code);
    EXPECT_NEAR(s.crop_dx, c.dx, 1e-4) << code;
    EXPECT_NEAR(s.crop_dy, c.dy, 1e-4) << code;
  }
  // Edges move in gesture 9, do nothing in another edge's gesture; corners wait for a gesture.
  const RouterStep moved = router_drag_step(RouterArea::top, 9, false, row, press, slide_w, slide_h, 15, 10);
  EXPECT_TRUE(moved.move);
  EXPECT_NEAR(moved.move_x, 13, 1e-4);
  EXPECT_NEAR(moved.move_y, 22, 1e-4);
  const RouterStep other = router_drag_step(RouterArea::top, 0, false, row, press, slide_w, slide_h, 15, 10);
  EXPECT_FALSE(other.crop || other.move || other.size);
  const RouterStep idle = router_drag_step(RouterArea::top_left, -1, false, row, press, slide_w, slide_h, 15, 10);
  EXPECT_FALSE(idle.crop || idle.move || idle.size);
  const RouterStep body_crop = router_drag_step(RouterArea::body, 4, false, row, press, slide_w, slide_h, 15, 10);
  EXPECT_FALSE(body_crop.crop || body_crop.move);
}

TEST(Router, ScaleCornersWithAndWithoutShiftAndFloors) {
  // Frame 400 × 200 px at (10 %, 20 %), pressed at (10, 10) in the corner area.
  const RouterRow row{10, 20, 40, 2};
  const RouterPress press{10, 10, 10, 20, 40, 2};
  struct Case {
    const char* name;
    RouterArea area;
    bool shift;
    float px, py;
    bool with_aspect;
    float w, aspect;
    bool move;
    float x, y;
  };
  const Case cases[] = {
      {"top-left", RouterArea::top_left, false, 30, 99, false, 38, 2, true, 12, 22},
      {"top-left shift", RouterArea::top_left, true, 30, 30, true, 38, 380.0f / 180, true, 12, 24},
      {"top-left floors", RouterArea::top_left, true, 1010, 510, true, 6, 6, true, 44, 58},
      {"top-right", RouterArea::top_right, false, 30, 0, false, 42, 2, true, 10, 18},
      {"top-right floor", RouterArea::top_right, false, -1000, 0, false, 6, 2, true, 10, 20 + 170.0f / 5},
      {"bottom-left shift", RouterArea::bottom_left, true, 30, 30, true, 38, 380.0f / 220, true, 12, 20},
      {"bottom-left shift floor", RouterArea::bottom_left, true, 30, -1000, true, 38, 38, true, 12, 20},
      {"bottom-right", RouterArea::bottom_right, false, 30, 40, false, 42, 0, false, 0, 0},
      {"bottom-right shift", RouterArea::bottom_right, true, 30, 40, true, 42, 420.0f / 230, false, 0, 0},
      {"bottom-right shift floors", RouterArea::bottom_right, true, -900, -900, true, 6, -510.0f / 10, false, 0, 0},
  };
  for (const auto& c : cases) {
    const RouterStep s = router_drag_step(c.area, 8, c.shift, row, press, slide_w, slide_h, c.px, c.py);
    EXPECT_FALSE(s.crop) << c.name;
    ASSERT_TRUE(s.size) << c.name;
    EXPECT_EQ(s.size_with_aspect, c.with_aspect) << c.name;
    EXPECT_NEAR(s.size_w, c.w, 1e-4) << c.name;
    if (c.with_aspect) {
      EXPECT_NEAR(s.size_aspect, c.aspect, 1e-4) << c.name;
    }
    EXPECT_EQ(s.move, c.move) << c.name;
    if (c.move) {
      EXPECT_NEAR(s.move_x, c.x, 1e-4) << c.name;
      EXPECT_NEAR(s.move_y, c.y, 1e-4) << c.name;
    }
  }
}

TEST(Router, AScaledFramesOppositeCornerStaysAtTheSlidesEdgesAndWidthLimits) {
  // Frames 200 px high (aspect 2) on a 1000 × 500 px slide, pressed at (10, 10) in the corner area.
  struct Case {
    const char* name;
    RouterArea area;
    bool shift;
    RouterRow row;
    float px, py;
    float w, x, y;
  };
  const Case cases[] = {
      // Grown past the slide's left edge: it stops there, the right edge stays at 50.
      {"top-left out left", RouterArea::top_left, false, {10, 20, 40, 2}, -990, 10, 50, 0, 10},
      // Grown past the top edge: it stops there, the bottom edge stays at 60.
      {"top-left out top", RouterArea::top_left, false, {30, 10, 40, 2}, -990, 10, 50, 20, 0},
      {"top-right out top", RouterArea::top_right, false, {10, 10, 40, 2}, 1010, 10, 50, 10, 0},
      {"top-right shift out top", RouterArea::top_right, true, {10, 20, 40, 2}, 10, -990, 40, 10, 0},
      // With Shift the height stops where the aspect reaches the program's 0.2 or 10.
      {"top-right shift tall", RouterArea::top_right, true, {10, 60, 6, 0.5f}, 10, -990, 6, 10, 24},
      {"top-left shift flat", RouterArea::top_left, true, {10, 20, 60, 2}, 10, 1010, 60, 10, 68},
      {"bottom-left out left", RouterArea::bottom_left, false, {10, 20, 40, 2}, -990, 10, 50, 0, 20},
      // The width stops at 120 before the left edge reaches the slide's.
      {"top-left width limit", RouterArea::top_left, false, {80, 40, 100, 10}, -990, 10, 120, 60, 36},
      // Shrunk so far that the moving edge would pass 85: it stops at 85.
      {"top-left shrunk", RouterArea::top_left, false, {80, 20, 40, 2}, 1010, 10, 35, 85, 25},
      {"top-right shrunk", RouterArea::top_right, false, {10, 80, 40, 2}, -1000, 10, 35, 10, 85},
  };
  for (const auto& c : cases) {
    const RouterPress press{10, 10, c.row.x, c.row.y, c.row.w, c.row.aspect};
    const RouterStep s = router_drag_step(c.area, 8, c.shift, c.row, press, slide_w, slide_h, c.px, c.py);
    ASSERT_TRUE(s.size && s.move) << c.name;
    EXPECT_NEAR(s.size_w, c.w, 1e-3) << c.name;
    EXPECT_NEAR(s.move_x, c.x, 1e-3) << c.name;
    EXPECT_NEAR(s.move_y, c.y, 1e-3) << c.name;
    // The corner opposite the pressed one is where it was.
    const float h0 = slide_w * c.row.w / 100 / c.row.aspect;
    const float h = c.shift ? slide_w * s.size_w / 100 / s.size_aspect : slide_w * s.size_w / 100 / c.row.aspect;
    const bool left = c.area == RouterArea::top_left || c.area == RouterArea::bottom_left;
    const bool top = c.area != RouterArea::bottom_left;
    if (left) EXPECT_NEAR(s.move_x + s.size_w, c.row.x + c.row.w, 1e-3) << c.name;
    else EXPECT_NEAR(s.move_x, c.row.x, 1e-3) << c.name;
    if (top) EXPECT_NEAR(s.move_y + h / slide_h * 100, c.row.y + h0 / slide_h * 100, 1e-3) << c.name;
    else EXPECT_NEAR(s.move_y, c.row.y, 1e-3) << c.name;
  }
}

TEST(Router, NeverSendsANonFiniteNumber) {
  const RouterPress press{10, 10, 10, 20, 40, 0};
  // Aspect 0 divides as 0.1: heights stay finite.
  const RouterStep crop = router_drag_step(RouterArea::bottom, 3, false, {10, 20, 40, 0}, press, 1000, 500, 10, 20);
  ASSERT_TRUE(crop.crop);
  EXPECT_TRUE(std::isfinite(crop.crop_dy));
  const RouterStep scale = router_drag_step(RouterArea::top_left, 8, false, {10, 20, 40, 0}, press, 1000, 500, 20, 20);
  ASSERT_TRUE(scale.size && scale.move);
  EXPECT_TRUE(std::isfinite(scale.move_y));
  // Far beyond the float range: dropped, not sent.
  const RouterStep huge = router_drag_step(RouterArea::body, 9, false, {3.3e38f, 20, 40, 2}, press, 1000, 500, 3e38f, 20);
  EXPECT_FALSE(huge.move);
  // A slide of no size: nothing is sent.
  for (int g : {0, 3, 8, 9}) {
    for (RouterArea a : {RouterArea::body, RouterArea::left, RouterArea::bottom, RouterArea::top_left,
                         RouterArea::bottom_right}) {
      const RouterStep s = router_drag_step(a, g, true, {10, 20, 40, 2}, press, 0, 0, 20, 20);
      EXPECT_FALSE(s.crop || s.size || s.move) << g << " " << static_cast<int>(a);
    }
  }
}

TEST(Router, PressLineNumbersInShortestForm) {
  EXPECT_EQ(float_text(0.1f), "0.1");
  EXPECT_EQ(float_text(200.0f), "200");
  EXPECT_EQ(float_text(-0.0f), "0");
  EXPECT_EQ(float_text(12.5f), "12.5");
  RouterPressLine l;
  l.id = 7;
  l.mode = "scale";
  l.mx = 12.5f;
  l.my = 3;
  l.pw = 200;
  l.ph = 141.44f;
  l.crop = {0.25f, 0, 0.1f, 0};
  EXPECT_EQ(router_press_line(l),
            "[ROUTER-PRESS] id=7 mode=scale gesture=9 mx=12.5 my=3 pw=200 ph=141.44 cl=0.25 cr=0 ct=0.1 cb=0");
}

}  // namespace

#include "qm/workspace/canvas.hpp"

namespace {

TEST(MarkBadges, TextsAndClampedPlaces) {
  EXPECT_EQ(badge_text(0), "01");
  EXPECT_EQ(badge_text(8), "09");
  EXPECT_EQ(badge_text(9), "10");
  EXPECT_EQ(badge_text(99), "100");
  struct Case {
    float box, length, size, want;
  };
  const Case cases[] = {
      {50, 1000, 24, 475},   // centre 13 px before the box
      {50, 1000, 26, 474},
      {0, 1000, 24, 2},      // kept 2 px inside the start
      {100, 1000, 24, 974},  // and the end
      {50, 20, 24, 2},       // a slide narrower than the badge: at 2
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(badge_place(c.box, c.length, c.size), c.want) << c.box << " " << c.length;
}

}  // namespace

namespace {

TEST(FrameChip, SizeTextRoomAndPlace) {
  struct Size {
    int output;
    float w, aspect;
    int out_w, out_h;
  };
  const Size sizes[] = {{1920, 50, 1.5f, 960, 640}, {1920, 33.3333f, 1, 640, 640}, {1920, 25, 1.414f, 480, 339},
                        {1920, 25, 0, 480, 4800}, {1920, 25, 0.05f, 480, 4800}};
  for (const auto& s : sizes) {
    const ChipSize c = frame_chip_size(s.output, s.w, s.aspect);
    EXPECT_EQ(c.width, s.out_w) << s.w << " " << s.aspect;
    EXPECT_EQ(c.height, s.out_h) << s.w << " " << s.aspect;
  }
  EXPECT_EQ(size_badge_text(960, 640), "960 × 640 px");
  // Frame 100 px high at y 0 on slides leaving 42, 34 and 33.9 px below it.
  EXPECT_FLOAT_EQ(frame_chip_y(142, 0, 100), 112);
  EXPECT_FLOAT_EQ(frame_chip_y(134, 0, 100), 104);
  EXPECT_FLOAT_EQ(frame_chip_y(133.9f, 0, 100), 66);
  EXPECT_TRUE(frame_chip_shown(true, true, -1, 134, 0, 100, 100));
  EXPECT_FALSE(frame_chip_shown(true, true, -1, 133.9f, 0, 100, 30));
  EXPECT_TRUE(frame_chip_shown(true, true, -1, 133.9f, 0, 100, 29.9f));
  EXPECT_FALSE(frame_chip_shown(true, true, 4, 500, 0, 100, 100));
  EXPECT_FALSE(frame_chip_shown(true, false, -1, 500, 0, 100, 100));
  EXPECT_FLOAT_EQ(corner_inset(0, 200), -6);
  EXPECT_FLOAT_EQ(corner_inset(1, 200), 194);
}

}  // namespace

namespace {

// A 200 × 100 px frame; points relative to its top-left corner.
TEST(Router, AreaUnderAPointIsTheTopmost) {
  struct Case {
    float x, y;
    int area;  // -1: none
  };
  const Case cases[] = {
      {100, 50, 0},     // the middle: the body
      {-10, -10, 2},    // the top-left corner square's own corner
      {9.9f, 9.9f, 2},  // still the corner square, inside the frame
      {10, 10, 0},      // just past it: the body
      {-10.1f, 0, -1},  // off every area
      {195, 95, 1},     // bottom-right
      {205, -5, 3},     // top-right, outside the frame
      {-5, 105, 4},     // bottom-left, outside the frame
      {200, 50, 5},     // the right edge bar
      {-6, 50, 6},      // the left edge bar's outer side
      {100, -6, 7},     // top
      {100, 105.9f, 8}, // bottom, its far side is open
      {100, 106, -1},
  };
  for (const auto& c : cases) {
    const auto area = router_area_at(200, 100, c.x, c.y);
    EXPECT_EQ(area ? static_cast<int>(*area) : -1, c.area) << c.x << "," << c.y;
  }
  // A frame 30 px high: the edge bars reach into the corner squares and, laid
  // above them, take the overlap.
  EXPECT_EQ(static_cast<int>(*router_area_at(200, 30, -5, 8)), 6);
  EXPECT_EQ(static_cast<int>(*router_area_at(200, 30, -5, 6)), 2);
}

TEST(Router, SelectedHandlesLeadOnlyWhereAHandleShows) {
  struct Case {
    const char* mode;
    float x, y;
    bool covered;
    int taken;
  };
  const Case cases[] = {
      // Corners lead in both modes, also outside the frame, where a neighbour lies.
      {"scale", 205, -5, false, 3},
      {"scale", -8, 95, false, 4},
      {"crop", 195, 95, false, 1},
      {"crop", -9, -9, false, 2},
      // The body never leads: the page above it keeps the press.
      {"scale", 100, 50, false, -1},
      {"crop", 100, 50, false, -1},
      // Edges lead only in crop mode, where they carry the grips.
      {"scale", 203, 50, false, -1},
      {"crop", 203, 50, false, 5},
      {"crop", 100, -4, false, 7},
      {"crop", 100, 104, false, 8},
      {"crop", -4, 50, false, 6},
      {"Crop", -4, 50, false, -1},
      // A mark that hides the point keeps it, a handle included.
      {"scale", 205, -5, true, -1},
      {"crop", 203, 50, true, -1},
      // Off every area.
      {"scale", 260, 50, false, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selected_handle_press(200, 100, c.mode, c.x, c.y, c.covered), c.taken)
        << c.mode << " " << c.x << "," << c.y << " covered " << c.covered;
  // A frame 30 px high outside crop mode: where the left bar lies over the
  // corner square the bar moves the page, as on the page itself.
  EXPECT_EQ(selected_handle_press(200, 30, "scale", -5, 8, false), -1);
  EXPECT_EQ(selected_handle_press(200, 30, "crop", -5, 8, false), 6);
  EXPECT_EQ(selected_handle_press(200, 30, "scale", -5, 4, false), 2);
  // A frame of no size still has its corner squares; a broken one has none.
  EXPECT_EQ(selected_handle_press(0, 0, "scale", 5, 5, false), 4);
  EXPECT_EQ(selected_handle_press(NAN, 100, "scale", -5, -5, false), -1);
}

}  // namespace
