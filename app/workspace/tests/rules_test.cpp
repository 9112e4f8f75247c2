#include "qm/workspace/rules.hpp"
#include "qm/workspace/canvas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace qm::workspace;

namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

TEST(WorkspaceNumbers, RoundingAndConversion) {
  EXPECT_EQ(round_half_away(640.5), 641);
  EXPECT_EQ(round_half_away(-2.5), -3);
  EXPECT_EQ(round_half_away(2.4999), 2);
  EXPECT_EQ(to_int(std::nan("")), 0);
  EXPECT_EQ(to_int(1e20), INT_MAX);
  EXPECT_EQ(to_int(-1e20), INT_MIN);
  EXPECT_EQ(to_int(-7.9), -7);
  EXPECT_EQ(max_of(nan_f, 100.0f), 100.0f);
  EXPECT_EQ(min_of(3.0f, nan_f), 3.0f);
  EXPECT_EQ(whole_text(80000), "80000");
  EXPECT_EQ(whole_text(-0.0), "0");
  EXPECT_EQ(look_of(7), Look::light);
  EXPECT_EQ(look_of(2), Look::high_contrast);
}

struct FitCase {
  float desk_w, desk_h;
  int out_w, out_h;
  bool presenting;
  Rect view;
};

TEST(WorkspaceFit, SlideOnTheDesk) {
  const std::vector<FitCase> cases = {
      {1200, 700, 1920, 1080, false, {68, 56, 1088, 612}},
      {1200, 700, 1920, 1080, true, {0, 12.5f, 1200, 675}},
      {150, 120, 1920, 1080, false, {37, 43.875f, 100, 56.25f}},
      // The main window's workspace band at 1440 x 820.
      {1288, 612, 1920, 1080, false, {190.222229f, 56, 931.555603f, 524}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.desk_w << "x" << c.desk_h << (c.presenting ? " presenting" : ""));
    const SlideFit fit = fit_slide(c.desk_w, c.desk_h, c.out_w, c.out_h, c.presenting);
    EXPECT_NEAR(fit.view.x, c.view.x, 1e-3);
    EXPECT_NEAR(fit.view.y, c.view.y, 1e-3);
    EXPECT_NEAR(fit.view.width, c.view.width, 1e-3);
    EXPECT_NEAR(fit.view.height, c.view.height, 1e-3);
  }
  const SlideFit fit = fit_slide(1200, 700, 1920, 1080, false);
  EXPECT_FLOAT_EQ(fit.output_aspect, 1.7777778f);
  EXPECT_EQ(fit.fit_width, 1112);
  EXPECT_EQ(fit.fit_height, 612);
  const SlideFit small = fit_slide(150, 120, 1920, 1080, false);
  EXPECT_EQ(small.fit_width, 100);
  EXPECT_EQ(small.fit_height, 100);
  // An output height of 0: the full room width and a height of 0.
  const SlideFit flat = fit_slide(1200, 700, 1920, 0, false);
  EXPECT_EQ(flat.view.width, 1112);
  EXPECT_EQ(flat.view.height, 0);
}

TEST(WorkspaceFit, BandsCornerAndRoomBelow) {
  const Rect view{68, 56, 1088, 612};
  const DeskFrame f = desk_frame(700, view);
  EXPECT_EQ(f.dot_free_left, 50);
  EXPECT_EQ(f.dot_free_top, 38);
  EXPECT_EQ(f.dot_free_right, 1150);
  EXPECT_EQ(f.dot_free_bottom, 662);
  EXPECT_EQ(f.room_below_slide, 32);
  const auto bands = dot_bands(1200, 700, f);
  EXPECT_EQ(bands[0], (Rect{0, 0, 1200, 38}));
  EXPECT_EQ(bands[1], (Rect{0, 662, 1200, 38}));
  EXPECT_EQ(bands[2], (Rect{0, 38, 50, 624}));
  EXPECT_EQ(bands[3], (Rect{1150, 38, 50, 624}));
  EXPECT_EQ(ruler_corner(view), (Rect{44, 32, 24, 24}));
  EXPECT_EQ(dot_origin(bands[3]), (Point{-1150, -38}));
  // A slide wider than the desk: side bands collapse to 0 instead of going negative.
  const DeskFrame wide = desk_frame(100, Rect{-10, 20, 500, 60});
  const auto narrow = dot_bands(400, 100, wide);
  EXPECT_EQ(narrow[2].width, 0);
  EXPECT_EQ(narrow[3].width, 0);
}

TEST(WorkspaceFit, ContentBoxFollowsTheDrift) {
  const Rect view{0, 0, 1000, 500};
  EXPECT_EQ(content_box(view, 1, 0), (Rect{0, 0, 1000, 500}));
  const Rect drift = content_box(view, 1.1f, 2);
  EXPECT_NEAR(drift.width, 1100, 1e-3);
  EXPECT_NEAR(drift.x, 20 - 50, 1e-3);
  EXPECT_NEAR(drift.y, -25, 1e-3);
}

TEST(WorkspaceFit, TheDriftNeverUncoversTheSheet) {
  // The drift's own poses: (zoom, pan) at 2, 7, 21 and 26 s of its cycle push
  // further than their zoom adds; the box keeps covering the sheet.
  struct Row {
    float zoom, pan;
    float x;  // of a 1920 px sheet
  };
  for (const Row& r : {Row{1.0035f, 0.8678f, 0}, Row{1.035f, 2, 0}, Row{1.035f, -2, -67.2f},
                       Row{1.0035f, -0.8678f, -6.72f}, Row{1.07f, 2, -28.8f}, Row{1.07f, -2, -105.6f},
                       Row{1, 2, 0}, Row{1, -2, 0}, Row{0.9f, 2, 96}, Row{1.07f, std::nanf(""), -67.2f}}) {
    const Rect view{0, 0, 1920, 1080};
    const Rect box = content_box(view, r.zoom, r.pan);
    EXPECT_NEAR(box.x, r.x, 0.05) << r.zoom << " " << r.pan;
    if (r.zoom >= 1) {
      EXPECT_LE(box.x, 0.001f) << r.zoom << " " << r.pan;
      EXPECT_GE(box.x + box.width, 1920 - 0.001f) << r.zoom << " " << r.pan;
    }
  }
}

struct BadgeCase {
  const char* what;
  SelectionInputs in;
  float room_below;
  bool want;
};

TEST(WorkspaceBadge, WhenTheBadgeShowsBelowTheSlide) {
  const Rect view{100, 40, 960, 540};
  // A 480 x 270 frame ending 10 px above the slide's bottom edge.
  const SelectionInputs base{false, 3, "select", -1, 240, 260, 480, 270};
  auto with = [&](auto change) {
    SelectionInputs in = base;
    change(in);
    return in;
  };
  const std::vector<BadgeCase> cases = {
      {"near the bottom", base, 40, true},
      {"34 px above the bottom", with([](auto& i) { i.frame_y = 236; }), 40, false},
      {"33.9 px above the bottom", with([](auto& i) { i.frame_y = 236.1f; }), 40, true},
      {"desk 29 px below", base, 29, false},
      {"desk 30 px below", base, 30, true},
      {"presenting", with([](auto& i) { i.presenting = true; }), 40, false},
      {"nothing selected", with([](auto& i) { i.selected_page = -1; }), 40, false},
      {"pen tool", with([](auto& i) { i.tool = "pen"; }), 40, false},
      {"live edit", with([](auto& i) { i.live_page_id = 0; }), 40, false},
      {"no width", with([](auto& i) { i.frame_width = 0; }), 40, false},
  };
  for (const BadgeCase& c : cases) EXPECT_EQ(size_badge_below(c.in, view, c.room_below), c.want) << c.what;

  EXPECT_EQ(frame_output_px(1920, 480, 960), 960);
  EXPECT_EQ(frame_output_px(1920, 270, 960), 540);
  EXPECT_EQ(size_badge_text(960, 540), "960 \u00d7 540 px");
  // 1281 / 3840 of the output: 640.5 -> 641.
  EXPECT_EQ(frame_output_px(1920, 1281, 3840), 641);
  EXPECT_EQ(frame_output_px(1920, nan_f, 960), 0);
  // Centred under the frame; held on the slide at either end.
  EXPECT_FLOAT_EQ(size_badge_x(view, 240, 480, 120), 100 + 240 + 240 - 60);
  EXPECT_FLOAT_EQ(size_badge_x(view, 0, 40, 120), 100);
  EXPECT_FLOAT_EQ(size_badge_x(view, 920, 40, 120), 100 + 960 - 120);
  EXPECT_FLOAT_EQ(size_badge_x(Rect{100, 0, 50, 10}, 0, 40, 120), 100);  // wider than the slide
  EXPECT_FLOAT_EQ(size_badge_y(view), 40 + 540 + 6);
}

TEST(WorkspaceReadout, PercentAndRoom) {
  EXPECT_EQ(zoom_text(960, 1920), "50%");
  EXPECT_EQ(zoom_text(1000, 3840), "26%");
  EXPECT_EQ(zoom_text(800, 0), "80000%");
  EXPECT_EQ(zoom_text(1286.4f, 1920), "67%");
  EXPECT_EQ(zoom_text(931.555603f, 1920), "49%");
  // 26 px of room shows the read-out, 25.9 px does not.
  const Rect view{10, 10, 900, 564};
  EXPECT_TRUE(zoom_readout_shown(false, 600, view, false, 0, 0));
  EXPECT_FALSE(zoom_readout_shown(false, 599.9f, view, false, 0, 0));
  EXPECT_FALSE(zoom_readout_shown(true, 700, view, false, 0, 0));
  // With the badge shown: a frame centred at 740 px hides it, one at 720 keeps it.
  EXPECT_FALSE(zoom_readout_shown(false, 700, view, true, 700, 80));
  EXPECT_TRUE(zoom_readout_shown(false, 700, view, true, 680, 80));
  const Point at = zoom_readout_position(view, 100);
  EXPECT_EQ(at, (Point{810, 582}));
}

TEST(WorkspaceTransition, ProgressAndLayers) {
  EXPECT_FLOAT_EQ(transition_progress(150, 0), 0.25f);
  EXPECT_EQ(transition_progress(0, -10000), 1.0f);
  EXPECT_EQ(transition_progress(-5, 0), 0.0f);
  EXPECT_EQ(transition_progress(700, 0), 1.0f);

  // Count 1: layer B shows the new slide.
  LayerPair slide = layer_poses(0.25f, 1, 1, "slide", 1088);
  EXPECT_TRUE(slide.b.in_front);
  EXPECT_FALSE(slide.a.in_front);
  EXPECT_EQ(slide.b.x, 73);
  EXPECT_EQ(slide.a.x, 24);
  EXPECT_EQ(slide.b.scale, 1);
  EXPECT_FLOAT_EQ(slide.b.opacity, 0.25f);
  EXPECT_FLOAT_EQ(slide.a.opacity, 0.75f);
  LayerPair back = layer_poses(0.25f, 1, -1, "slide", 1088);
  EXPECT_EQ(back.b.x, -73);
  EXPECT_EQ(back.a.x, -24);

  LayerPair zoom = layer_poses(0.25f, 2, 1, "zoom", 1088);
  EXPECT_TRUE(zoom.a.in_front);
  EXPECT_FLOAT_EQ(zoom.a.scale, 0.8875f);
  EXPECT_FLOAT_EQ(zoom.b.scale, 0.9625f);
  EXPECT_EQ(zoom.a.x, round_half_away((1088 - 1088 * 0.8875f) * 0.5));
  EXPECT_TRUE(zoom.a.opaque_backdrop);

  // Done: the front layer alone, with a transparent backdrop; the back stops drawing.
  LayerPair done = layer_poses(1, 0, 1, "fade", 1088);
  EXPECT_TRUE(done.a.visible);
  EXPECT_FALSE(done.a.opaque_backdrop);
  EXPECT_FALSE(done.b.visible);
  EXPECT_TRUE(done.b.opaque_backdrop);
  EXPECT_EQ(done.a.x, 0);
  EXPECT_TRUE(layer_poses(transition_progress(599, 0), 0, 1, "fade", 10).b.visible);
  EXPECT_FALSE(layer_poses(transition_progress(600, 0), 0, 1, "fade", 10).b.visible);
  // A negative count: -1 is odd.
  EXPECT_FALSE(layer_a_in_front(-1));
}

TEST(WorkspaceTransition, EndGuard) {
  EXPECT_FALSE(end_guard_running(0, -10000));
  EXPECT_TRUE(end_guard_running(320, 0));
  EXPECT_EQ(end_guard_tick(320, 0), 600);
  EXPECT_FALSE(end_guard_running(end_guard_tick(320, 0), 0));
  EXPECT_EQ(end_guard_tick(650, 0), 650);
  EXPECT_EQ(end_guard_tick(0, INT_MAX - 10), INT_MAX);
  // The difference is taken without overflow.
  EXPECT_TRUE(end_guard_running(INT_MIN, INT_MAX));
  EXPECT_FALSE(end_guard_running(INT_MAX, INT_MIN));
}

TEST(WorkspaceTransition, ControlsHideAfterFiveIdleTicks) {
  ControlsState s;
  for (int i = 0; i < 4; ++i) s = controls_hide_tick(s);
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(controls_shown(true, s, false));
  s = controls_hide_tick(s);
  EXPECT_FALSE(s.visible);
  EXPECT_EQ(s.idle_ticks, 5);
  EXPECT_FALSE(controls_shown(true, s, true));
  EXPECT_FALSE(controls_hide_timer_running(true, s.visible));

  ControlsState hovered = controls_hover_changed(s, true);
  EXPECT_EQ(hovered, (ControlsState{true, 0, true}));
  for (int i = 0; i < 20; ++i) hovered = controls_hide_tick(hovered);
  EXPECT_TRUE(hovered.visible);
  EXPECT_EQ(hovered.idle_ticks, 0);
  ControlsState left = controls_hover_changed(hovered, false);
  EXPECT_EQ(left, (ControlsState{false, 0, true}));

  EXPECT_EQ(controls_hide_tick(ControlsState{false, INT_MAX, false}).idle_ticks, INT_MAX);
  EXPECT_EQ(controls_woken(ControlsState{false, 9, false}), (ControlsState{false, 0, true}));
  EXPECT_FALSE(controls_shown(false, ControlsState{}, true));
  EXPECT_TRUE(controls_shown(true, ControlsState{false, 4, false}, true));
}

struct StepCase {
  int width, major;
};

TEST(WorkspaceRulers, StepsCountsAndEndLabels) {
  const std::vector<StepCase> steps = {{1400, 160}, {1401, 240}, {2600, 240}, {2601, 480},
                                       {5200, 480}, {5201, 960}, {0, 160},    {-5, 160}};
  for (const StepCase& c : steps) EXPECT_EQ(ruler_major_step(c.width), c.major) << c.width;
  EXPECT_EQ(ruler_minor_step(1920), 24);
  EXPECT_EQ(ruler_tick_count(1920, 1920), 79);
  EXPECT_EQ(ruler_tick_count(1080, 1920), 44);
  EXPECT_EQ(ruler_tick_count(4000, 1000), 249);
  EXPECT_EQ(ruler_tick_count(1, 1920), 0);
  EXPECT_EQ(ruler_tick_count(-50, 1920), 0);
  // A hostile size cannot ask for millions of ticks.
  EXPECT_EQ(ruler_tick_count(INT_MAX, 1000), max_ruler_ticks);
  EXPECT_TRUE(ruler_end_label_shown(1920, 1920));
  EXPECT_FALSE(ruler_end_label_shown(1080, 1920));
  EXPECT_TRUE(ruler_end_label_shown(1200, 1920));
  EXPECT_FALSE(ruler_end_label_shown(1000, 1000));
  EXPECT_TRUE(ruler_end_label_shown(1100, 1100));
  EXPECT_TRUE(ruler_tick_major(240, 1920));
  EXPECT_FALSE(ruler_tick_major(264, 1920));
  EXPECT_FLOAT_EQ(ruler_tick_pos(240, 1920, 960), 120);
  EXPECT_FLOAT_EQ(ruler_tick_pos(24, 1920, 960), 12);
}

TEST(WorkspaceRulers, LabelsKeepClearOfTheEndAndTheMarker) {
  // 1920 wide: the end label is shown, so labels stop 48 px before the end.
  EXPECT_TRUE(ruler_label_shown(true, 1680, 1920, 839, 960, true, false, false));
  EXPECT_FALSE(ruler_label_shown(true, 1680, 1920, 912, 960, true, false, false));
  EXPECT_TRUE(ruler_label_shown(true, 960, 1080, 915, 960, true, true, false));  // vertical keeps 44
  EXPECT_FALSE(ruler_label_shown(true, 960, 1080, 916, 960, true, true, false));
  EXPECT_TRUE(ruler_label_shown(true, 160, 1000, 955, 960, false, false, false));
  EXPECT_FALSE(ruler_label_shown(false, 24, 1920, 12, 960, true, false, false));
  EXPECT_FALSE(ruler_label_shown(true, 1920, 1920, 12, 960, true, false, false));
  EXPECT_FALSE(ruler_label_shown(true, 240, 1920, 120, 960, true, false, true));

  // A frame starting at 310: the tick at 330 is in the start zone, the one at 300 is not.
  EXPECT_TRUE(ruler_label_hits_marker(true, 330 - 38, 310, 40, 960));
  EXPECT_FALSE(ruler_label_hits_marker(true, 300 - 38, 310, 40, 960));
  EXPECT_FALSE(ruler_label_hits_marker(false, 330 - 38, 310, 40, 960));
  // The end zone counts only from 80 px on.
  EXPECT_FALSE(ruler_label_hits_marker(true, 395, 310, 79, 960));
  EXPECT_TRUE(ruler_label_hits_marker(true, 395, 310, 80, 960));
  EXPECT_FALSE(ruler_label_hits_marker(true, 395, 310, nan_f, 960));
  // A frame past the slide's end uses the slide's end.
  EXPECT_TRUE(ruler_label_hits_marker(true, 960 - 34, 700, 400, 960));
  // A frame left of the slide starts at 0.
  EXPECT_TRUE(ruler_label_hits_marker(true, 10, -50, 40, 960));
  // The end label span against a marker near the end.
  EXPECT_FALSE(ruler_label_hits_marker(true, 960 - 34, 100, 40, 960));
}

TEST(WorkspaceRulers, MarkerAndBadges) {
  EXPECT_TRUE(ruler_marker_shown(0, "select", 10, -1));
  EXPECT_FALSE(ruler_marker_shown(-1, "select", 10, -1));
  EXPECT_FALSE(ruler_marker_shown(0, "pen", 10, -1));
  EXPECT_FALSE(ruler_marker_shown(0, "select", 0, -1));
  EXPECT_FALSE(ruler_marker_shown(0, "select", 10, 0));

  EXPECT_EQ(marker_start_value(1920, 300, 960), 600);
  EXPECT_EQ(marker_start_value(1920, -20, 960), 0);
  EXPECT_EQ(marker_end_value(1920, 240, 480, 960), 1440);
  EXPECT_EQ(marker_end_value(1920, 900, 200, 960), 1920);
  EXPECT_EQ(marker_end_value(1080, 500, 100, 540), 1080);
  // Half an output pixel rounds up.
  EXPECT_EQ(marker_end_value(3, 1, 0, 2), 2);
  EXPECT_FLOAT_EQ(marker_band_length(960, -20, 100), 80);
  EXPECT_FLOAT_EQ(marker_band_length(960, 900, 200), 60);
  EXPECT_FLOAT_EQ(marker_band_length(960, 1000, 20), 0);
  EXPECT_FALSE(marker_end_badge_shown(79));
  EXPECT_FALSE(marker_end_badge_shown(79.5f));
  EXPECT_TRUE(marker_end_badge_shown(80));
}

TEST(WorkspaceFrame, PlacementCropAndKey) {
  PageRowBox row{10, 20, 50, 1.5f, {}};
  FrameBox f = frame_box(1000, 500, row);
  EXPECT_FLOAT_EQ(f.x, 100);
  EXPECT_FLOAT_EQ(f.y, 100);
  EXPECT_FLOAT_EQ(f.width, 500);
  EXPECT_FLOAT_EQ(f.height, 500 / 1.5f);
  EXPECT_FLOAT_EQ(f.page_full_width, 500);
  EXPECT_FLOAT_EQ(f.image_x, 0);

  // Aspect 0 is taken as 0.1: ten times as tall as wide.
  row.aspect = 0;
  EXPECT_FLOAT_EQ(frame_box(1000, 500, row).height, 5000);

  // Kept share 0.02 is taken as 0.05: 20 widths wide, shifted 10 widths left.
  row = PageRowBox{0, 0, 10, 1, {0.5f, 0.48f, 0, 0}};
  f = frame_box(1000, 500, row);
  EXPECT_NEAR(f.page_full_width, 20 * f.width, 1e-3);
  EXPECT_NEAR(f.image_x, -10 * f.width, 1e-3);
  EXPECT_FLOAT_EQ(f.page_full_height, f.height);

  EXPECT_FALSE(frame_cropped({}));
  EXPECT_TRUE(frame_cropped({0.001f, 0, 0, 0}));
  // A stored 0.0005 is slightly more once widened: cropped.
  EXPECT_TRUE(frame_cropped({0, 0, 0, 0.0005f}));

  EXPECT_EQ(selection_key(false, true, f, {}, 3), "");
  EXPECT_EQ(selection_key(true, false, f, {}, 3), "");
  const FrameBox g = frame_box(1000, 500, PageRowBox{10, 20, 50, 2, {}});
  EXPECT_EQ(selection_key(true, true, g, {}, 3), "100,100,500,250,3");
  EXPECT_EQ(selection_key(true, true, g, {0, 0, 0.001f, 0}, 3), "100,100,500,250,c,3");
}

TEST(WorkspaceFrame, OnlyTheSelectedPageInFrontPublishesItsFrameWithItsKey) {
  const PageRowBox row{10, 20, 50, 2, {}};
  const PageRowBox cropped{10, 20, 50, 2, {0, 0, 0.0006f, 0}};
  struct Case {
    const char* what;
    int selected_page;
    bool presenting, in_front;
    std::optional<int> row_id;
    PageRowBox row;
    const char* key;
  };
  const Case cases[] = {
      {"selected in front", 7, false, true, 7, row, "100,100,500,250,3"},
      {"cropped", 7, false, true, 7, cropped, "100,100,500,250,c,3"},
      {"another page selected", 8, false, true, 7, row, ""},
      {"behind", 7, false, false, 7, row, ""},
      {"presenting", 7, true, true, 7, row, ""},
      {"a row without an id, nothing selected", -1, false, true, std::nullopt, row, ""},
  };
  for (const Case& c : cases) {
    const FramePublication p = frame_publication(c.selected_page, c.presenting, c.in_front, 1000, 500, c.row_id, c.row, 3);
    EXPECT_EQ(p.key, c.key) << c.what;
    EXPECT_EQ(frame_published(c.selected_page, c.presenting, c.in_front, c.row_id), !p.key.empty()) << c.what;
    if (p.key.empty()) continue;
    // What is published is what the key says.
    EXPECT_EQ(p.frame.x, 100) << c.what;
    EXPECT_EQ(p.frame.y, 100) << c.what;
    EXPECT_EQ(p.frame.width, 500) << c.what;
    EXPECT_EQ(p.frame.height, 250) << c.what;
    EXPECT_EQ(p.cropped, p.key.find(",c,") != std::string::npos) << c.what;
    EXPECT_EQ(p.page, 3) << c.what;
  }
}

TEST(WorkspaceFrame, PageImageAtItsOwnPixelsWhilePresentingWhenWithinOneAndAHalfPixels) {
  const struct {
    bool presenting;
    float full_w, full_h;
    int image_w, image_h;
    float scale;
    float w, h;
    bool exact;
  } cases[] = {
      // Presenting at scale 1: the image's own size when each axis is within 1.5 px.
      {true, 960, 540, 960, 540, 1, 960, 540, true},
      {true, 960.4f, 541.2f, 961, 542, 1, 961, 542, true},
      {true, 960, 540, 961, 540, 1, 961, 540, true},
      {true, 960.5f, 540, 962, 540, 1, 962, 540, true},
      {true, 960, 540, 959, 541, 1, 959, 541, true},
      {true, 960, 540, 958, 540, 1, 960, 540, false},
      {true, 960, 540, 962, 540, 1, 960, 540, false},
      {true, 960, 540, 960, 538, 1, 960, 540, false},
      // Not presenting: the whole page's size whatever the image.
      {false, 960, 540, 960, 540, 1, 960, 540, false},
      {false, 960.4f, 541.2f, 961, 542, 1, 960.4f, 541.2f, false},
      // Two physical pixels per unit: half the pixel size, within 0.75 units.
      {true, 480, 270, 960, 540, 2, 480, 270, true},
      {true, 480, 270, 961, 541, 2, 480.5f, 270.5f, true},
      {true, 480, 270, 961, 539, 2, 480.5f, 269.5f, true},
      {true, 480, 270, 962, 540, 2, 480, 270, false},
      // A scale of 1.5 (or a layer zoomed by it): 1 unit of slack.
      {true, 640, 360, 960, 540, 1.5f, 640, 360, true},
      {true, 640, 360, 961, 541, 1.5f, 961 / 1.5f, 541 / 1.5f, true},
      {true, 640, 360, 962, 540, 1.5f, 640, 360, false},
      // A placeholder picture far smaller than the page is stretched.
      {true, 960, 540, 160, 90, 1, 960, 540, false},
      // No picture yet: the whole page.
      {true, 960, 540, 0, 0, 1, 960, 540, false},
      // A scale that is no number or not above 0 counts as 1.
      {true, 960, 540, 961, 541, 0, 961, 541, true},
      {true, 960, 540, 961, 541, -2, 961, 541, true},
      {true, 960, 540, 961, 541, std::numeric_limits<float>::quiet_NaN(), 961, 541, true},
      {true, 960, 540, 961, 541, std::numeric_limits<float>::infinity(), 961, 541, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.presenting << " " << c.full_w << "x" << c.full_h << " image " << c.image_w
                                      << "x" << c.image_h << " scale " << c.scale);
    const ImageSize size = page_image_size(c.presenting, c.full_w, c.full_h, c.image_w, c.image_h, c.scale);
    EXPECT_FLOAT_EQ(size.width, c.w);
    EXPECT_FLOAT_EQ(size.height, c.h);
    EXPECT_EQ(size.pixel_exact, c.exact);
  }
}

TEST(WorkspaceMarks, BoxesPointerAndTools) {
  EXPECT_EQ(mark_box(1000, 500, 10, 20, 0, 30), (Rect{100, 100, 4, 150}));
  EXPECT_EQ(mark_box(1000, 500, 10, 20, 30, 0), (Rect{100, 100, 300, 4}));

  // The mended conversion: a vertical line (w 0) on a 1000 px canvas, pointer 3 px
  // right of its box start, is at x + 0.3 %, not at x + 0 % through the clamped box.
  EXPECT_FLOAT_EQ(mark_pointer_percent(10, 3, 1000), 10.3f);
  EXPECT_FLOAT_EQ(mark_pointer_percent(20, 50, 500), 30);
  // Unclamped box: the same as w x (pointer / box width) + x.
  const Rect box = mark_box(1000, 500, 10, 20, 30, 40);
  EXPECT_FLOAT_EQ(mark_pointer_percent(10, 150, 1000), 30 * (150 / box.width) + 10);

  const std::vector<std::pair<std::string, int>> tools = {
      {"pen", 0},  {"hi", 1},   {"line", 2},   {"arrow", 3},  {"rect", 4},   {"ellipse", 5}, {"cloud", 6},
      {"text", 7}, {"note", 8}, {"eraser", 9}, {"select", -1}, {"laser", -1}, {"Pen", -1},    {"", -1}};
  for (const auto& [tool, index] : tools) EXPECT_EQ(tool_gesture_index(tool), index) << tool;

  EXPECT_FLOAT_EQ(slide_percent(480, 960), 50);
  EXPECT_EQ(slide_target(3, 1), 4);
  EXPECT_EQ(slide_target(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(slide_target(INT_MIN, -1), INT_MIN);

  const Rect view{0, 0, 960, 540};
  EXPECT_EQ(laser_dot(50, 50, view), (Rect{460, 250, 40, 40}));
  EXPECT_EQ(laser_dot(0, 0, view), (Rect{-20, -20, 40, 40}));

  EXPECT_EQ(line_pair_box(0, 0, 960, 540), (Rect{48, 27, 20, 20}));
  EXPECT_EQ(line_pair_box(1, 1, 960, 540), (Rect{960 - 48 - 20, 540 - 27 - 20, 20, 20}));
  EXPECT_EQ(line_pair_box(1e-7f, 0, 200, 100), (Rect{24, 16, 20, 20}));
}


TEST(PresentingBar, CellsAndWidths) {
  // Without a page label the two label cells are 0 wide and their gaps remain.
  EXPECT_EQ(bar_cells(false, 0), (std::array<float, 7>{6, 8, 10, 48, 182, 220, 231}));
  EXPECT_FLOAT_EQ(bar_width(false, 0), 351);
  EXPECT_FLOAT_EQ(bar_label_group_width(false, 120), 0);
  // With one: group = row + 16, separator 9, the bar grows by row + 29.
  EXPECT_EQ(bar_cells(true, 100), (std::array<float, 7>{6, 124, 135, 173, 307, 345, 356}));
  EXPECT_FLOAT_EQ(bar_width(true, 100), 476);
  const auto widths = bar_cell_widths(true, 100);
  EXPECT_FLOAT_EQ(bar_cells(true, 100)[6] + widths[6] + 8, bar_width(true, 100));
  // The label row never passes 320: the chip keeps its width, the title is cut.
  struct Row {
    float chip, title, row;
  };
  for (const Row& r : {Row{40, 100, 148}, Row{60, 252, 320}, Row{60, 900, 320}, Row{0, 0, 8}})
    EXPECT_FLOAT_EQ(bar_label_row_width(r.chip, r.title), r.row) << r.chip << " " << r.title;
  EXPECT_FLOAT_EQ(bar_width(true, bar_label_row_width(60, 900)), 320 + 29 + 347);
  // Centred, bottom 24 px above the workspace's, 8 px lower while hidden.
  EXPECT_FLOAT_EQ(bar_x(1920, 351), 784.5f);
  EXPECT_FLOAT_EQ(bar_y(1080, true), 1008);
  EXPECT_FLOAT_EQ(bar_y(1080, false), 1016);
}

TEST(PresentingBar, PageLabelProgressAndChip) {
  EXPECT_EQ(bar_page_index(0, 5), -1);
  EXPECT_EQ(bar_page_index(2, 5), 5);
  EXPECT_FALSE(bar_has_page_label(-1, 10));
  EXPECT_FALSE(bar_has_page_label(5, 5)) << "rows not loaded yet";
  EXPECT_TRUE(bar_has_page_label(4, 5));
  struct Progress {
    int c, n;
    float width;
  };
  for (const Progress& p : {Progress{0, 1, 112}, Progress{8, 12, 84}, Progress{9, 10, 112}, Progress{0, 0, 112},
                            Progress{0, 4, 28}})
    EXPECT_FLOAT_EQ(bar_progress_width(p.c, p.n), p.width) << p.c << "/" << p.n;
  EXPECT_TRUE(bar_chip_shows_label(2));
  EXPECT_TRUE(bar_chip_shows_label(8));
  EXPECT_FALSE(bar_chip_shows_label(9));
  EXPECT_FALSE(bar_chip_shows_label(0));
  EXPECT_EQ(bar_page_number_text(2), "03");
  EXPECT_EQ(bar_page_number_text(9), "10");
  EXPECT_EQ(bar_page_number_text(124), "125");
  struct Counter {
    int c, n;
    const char* text;
  };
  for (const Counter& k : {Counter{0, 1, "01 / 01"}, Counter{8, 12, "09 / 12"}, Counter{9, 10, "10 / 10"},
                           Counter{99, 120, "100 / 120"}, Counter{0, 0, "01 / 00"}})
    EXPECT_EQ(bar_counter_text(k.c, k.n), k.text);
}

TEST(WorkspaceRules, StrokeWidthOnTheCanvas) {
  struct Case {
    double width, canvas_width, want;
  };
  const Case cases[] = {
      {3, 1920, 3},   // the output's own size
      {3, 1000, 3 * 1000.0 / 1920},  // the editor at 52 %
      {12, 960, 6},   // a highlighter on a canvas half as wide
      {20, 3840, 40},
      {1, 960, 1.2},  // never thinner than the exports' thinnest stroke
      {0, 1920, 1.2},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(stroke_px(c.width, c.canvas_width), c.want) << c.width << " " << c.canvas_width;
}

TEST(WorkspaceRules, TextMarkLetterSize) {
  struct Case {
    double font_size, canvas_width, want;
  };
  const Case cases[] = {
      {18, 1920, 18},   // the output's own size
      {18, 960, 9},     // a canvas half as wide
      {40, 1000.5, 40 * 1000.5 / 1920},
      {10, 960, 6},     // never below 6 px
      {0, 1920, 6},
      {36, 3840, 72},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(text_px(c.font_size, c.canvas_width), c.want) << c.font_size << " " << c.canvas_width;
}

}  // namespace
