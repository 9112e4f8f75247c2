/*
 * Works out the geometry, visibility and texts of the slide desk, the presenting bar, rulers, page
 * frames and marks as functions of their arguments. fit_slide places the slide, and its view
 * rectangle feeds the desk bands, content box, badge, zoom read-out and rulers. No state is kept
 * between calls; ControlsState is taken and returned by value, so the caller must store the
 * result. Sums are often done in double and narrowed at the end, and to_int, max_of and min_of
 * settle NaN and overflow for the rest.
 */
#include "qm/workspace/rules.hpp"
#include "qm/core/geometry.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace qm::workspace {

// ---- numbers -------------------------------------------------------------

double round_half_away(double value) { return std::round(value); }

// Casting a double outside int's range is undefined, so the ends saturate and NaN becomes 0. The
// cast cuts toward zero (2.7 gives 2), which is why callers round or floor first.
int to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

double text_px(double font_size, double canvas_width) { return core::text_mark_px(font_size, canvas_width); }
double stroke_px(double width, double canvas_width) { return core::stroke_mark_px(width, canvas_width); }

// A NaN loses to the other argument whichever side it is on, unlike std::max, whose answer would
// depend on the order. Two NaNs still give NaN.
float max_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

float min_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

// The largest double has 309 digits, so 400 characters hold any value. Negative zero is replaced
// first, so that -0.3 rounded beforehand prints as 0 and not -0.
std::string whole_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", value == 0 ? 0.0 : value);
  return text;
}

Look look_of(int mode) {
  if (mode == 1) return Look::dark;
  if (mode == 2) return Look::high_contrast;
  return Look::light;
}

// ---- slide on the desk -----------------------------------------------------

SlideFit fit_slide(float desk_width, float desk_height, int output_width, int output_height, bool presenting) {
  SlideFit fit;
  // Divided as doubles, since 1920 / 1080 in whole numbers would be 1.
  fit.output_aspect = static_cast<float>(static_cast<double>(output_width) / static_cast<double>(output_height));
  const float r = presenting ? 0.0f : ruler_room;
  fit.fit_width = max_of(desk_width - 64.0f - r, 100.0f);
  fit.fit_height = max_of(desk_height - 64.0f - r, 100.0f);
  // Presenting uses the whole desk without margins. A 1600 by 1000 desk with 1920 by 1080 output
  // allows 1777.8 px by height, so the width stays 1600, the height is 900 and y is 50.
  const float room_w = presenting ? desk_width : fit.fit_width;
  const float room_h = presenting ? desk_height : fit.fit_height;
  const float by_height = room_h * fit.output_aspect;
  // A NaN product leaves the width.
  const float width = std::isnan(by_height) ? room_w : min_of(room_w, by_height);
  fit.view.width = width;
  fit.view.height = width / fit.output_aspect;
  // The ruler strip was taken off the room, and adding it here centres the slide in what remains
  // to the right of it; the next line does the same downwards.
  fit.view.x = static_cast<float>((static_cast<double>(desk_width) - width + r) * 0.5);
  fit.view.y = static_cast<float>((static_cast<double>(desk_height) - fit.view.height + r) * 0.5);
  return fit;
}

DeskFrame desk_frame(float desk_height, const Rect& view) {
  DeskFrame f;
  // The area without dots is the slide plus its ruler strips, drawn in by 6 px on each side, so
  // the dots run a little way under the edges.
  f.dot_free_left = view.x - ruler_room + 6.0f;
  f.dot_free_top = view.y - ruler_room + 6.0f;
  f.dot_free_right = view.x + view.width - 6.0f;
  f.dot_free_bottom = view.y + view.height - 6.0f;
  f.room_below_slide = static_cast<float>(static_cast<double>(desk_height) - (static_cast<double>(view.y) + view.height));
  return f;
}

// Top and bottom bands span the desk and the side bands fill just the height between them, so
// corners are not dotted twice. Sizes are floored at 0 for a slide that reaches past the desk.
std::array<Rect, 4> dot_bands(float desk_width, float desk_height, const DeskFrame& f) {
  auto clamp = [](float v) { return max_of(v, 0.0f); };
  const float side_height = clamp(f.dot_free_bottom - f.dot_free_top);
  return {{
      {0, 0, desk_width, clamp(f.dot_free_top)},
      {0, f.dot_free_bottom, desk_width, clamp(desk_height - f.dot_free_bottom)},
      {0, f.dot_free_top, clamp(f.dot_free_left), side_height},
      {f.dot_free_right, f.dot_free_top, clamp(desk_width - f.dot_free_right), side_height},
  }};
}

// Shifting the pattern back by the band's position makes each band count its dots from the desk's
// origin, so the grid runs on from one band to the next.
Point dot_origin(const Rect& band) { return {-band.x, -band.y}; }

Rect ruler_corner(const Rect& view) { return {view.x - ruler_room, view.y - ruler_room, ruler_room, ruler_room}; }

Rect content_box(const Rect& view, float zoom, float pan_percent) {
  Rect box;
  box.width = view.width * zoom;
  box.height = view.height * zoom;
  // The push sideways stays within what the zoom adds on either side: pushed
  // further, the box would leave a band of the bare sheet along the slide's
  // edge (at 1920 px up to 17 px, for half of every drift cycle).
  const double overhang = std::max(0.0, (static_cast<double>(zoom) - 1.0) * view.width * 0.5);
  // On a 1000 px view, zoom 1.1 leaves 50 px of overhang, so a push of 8 percent is cut from 80 to
  // 50 and box.x becomes 0, flush with the slide's left edge. NaN is handled apart because
  // std::clamp would pass it on.
  double push = static_cast<double>(pan_percent) / 100.0 * view.width;
  push = std::isnan(push) ? 0.0 : std::clamp(push, -overhang, overhang);
  box.x = static_cast<float>(push + (static_cast<double>(view.width) - static_cast<double>(zoom) * view.width) * 0.5);
  box.y = static_cast<float>((static_cast<double>(view.height) - static_cast<double>(zoom) * view.height) * 0.5);
  return box;
}

// ---- frame size badge and zoom read-out -------------------------------------

bool size_badge_below(const SelectionInputs& in, const Rect& view, float room_below_slide) {
  if (in.presenting) return false;
  if (in.selected_page < 0) return false;
  if (in.tool != "select") return false;
  if (in.live_page_id >= 0) return false;
  if (!(in.frame_width > 0)) return false;
  // The badge goes below the slide when fewer than 34 px remain between the frame's bottom and the
  // slide's. The negated comparisons make a NaN measure answer false.
  if (!(static_cast<double>(view.height) - in.frame_y - in.frame_height < 34.0)) return false;
  return room_below_slide >= 30.0f;
}

bool zoom_readout_shown(bool presenting, float desk_height, const Rect& view, bool badge_below, float frame_x,
                        float frame_width) {
  if (presenting) return false;
  const double room = static_cast<double>(desk_height) - (static_cast<double>(view.y) + view.height);
  if (!(room >= 26.0)) return false;
  if (!badge_below) return true;
  // The badge is taken to reach 60 px right of the frame's centre and must end before the slide's
  // last 120 px. On a 1000 px view, a 200 px frame at 700 reaches 860, under the limit of 880, so
  // both fit.
  return static_cast<double>(frame_x) + frame_width * 0.5 + 60.0 <= static_cast<double>(view.width) - 120.0;
}

// Scales a length on the desk to output pixels: 400 px in a 1600 px view of a 1920 px output gives
// 480. A zero view width ends in to_int's NaN or saturated result.
int frame_output_px(int output_width, float frame_length, float view_width) {
  const double ratio = static_cast<double>(frame_length) / static_cast<double>(view_width);
  return to_int(round_half_away(static_cast<double>(output_width) * ratio));
}

std::string size_badge_text(int px_width, int px_height) {
  return std::to_string(px_width) + " \u00d7 " + std::to_string(px_height) + " px";
}

// Centred on the frame, then held within the slide. The left limit is applied last, so a pill
// wider than the slide starts at its left edge.
float size_badge_x(const Rect& view, float frame_x, float frame_width, float pill_width) {
  const float right_limit = static_cast<float>(static_cast<double>(view.x) + view.width - pill_width);
  const float centred = static_cast<float>(static_cast<double>(view.x) + frame_x + frame_width * 0.5 - pill_width * 0.5);
  return max_of(view.x, min_of(right_limit, centred));
}

float size_badge_y(const Rect& view) { return view.y + view.height + 6.0f; }

double zoom_percent(float view_width, int output_width) {
  const float divisor = max_of(static_cast<float>(output_width), 1.0f);
  return round_half_away(static_cast<double>(view_width) / divisor * 100.0);
}

std::string zoom_text(float view_width, int output_width) {
  return whole_text(zoom_percent(view_width, output_width)) + "%";
}

Point zoom_readout_position(const Rect& view, float row_width) {
  return {view.x + view.width - row_width, view.y + view.height + 8.0f};
}

// ---- slide-change transition --------------------------------------------------

float transition_progress(int clock, int change_time) {
  // Double arithmetic avoids int overflow in the difference. A clock behind the change time gives
  // 0, and one past the end stays at 1.
  float t = static_cast<float>((static_cast<double>(clock) - static_cast<double>(change_time)) / transition_ms);
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return t;
}

// Each change swaps the layers' roles, so the layer that was in front becomes the one fading out.
// The remainder of a negative count is negative in C++ and is lifted to keep the alternation.
bool layer_a_in_front(int change_count) {
  int r = change_count % 2;
  if (r < 0) r += 2;
  return r == 0;
}

namespace {
// The front layer fades in while the back one fades out. With zoom the front grows from 0.85 to 1
// as the back shrinks the other way; with slide both shift by up to 9 percent of the width toward
// the sign of direction, so at t 0.5 on 1000 px each stands 45 px off.
LayerPose pose(bool front, float t, int direction, std::string_view transition, float w) {
  LayerPose p;
  p.in_front = front;
  p.progress = t;
  const bool zoom = transition == "zoom";
  const bool slide = transition == "slide";
  if (zoom)
    p.scale = static_cast<float>(front ? 1.0 - 0.15 * (1.0 - t) : 1.0 - 0.15 * t);
  const float layer_width = w * p.scale;
  double x = (static_cast<double>(w) - layer_width) * 0.5;
  if (slide) x += (front ? 1.0 - t : static_cast<double>(t)) * 0.09 * w * direction;
  p.x = static_cast<float>(round_half_away(x));
  p.opacity = front ? t : 1.0f - t;
  // A back layer that has all but faded is dropped, while the front one stays visible even at
  // opacity 0 on its first frame.
  p.visible = front || p.opacity > 0.001f;
  // The front needs a backdrop just while it is see-through or smaller than the slide.
  p.opaque_backdrop = front ? (t < 1.0f || p.scale < 1.0f) : true;
  return p;
}
}  // namespace

LayerPair layer_poses(float progress, int change_count, int direction, std::string_view transition,
                      float content_width) {
  const bool a_front = layer_a_in_front(change_count);
  return {pose(a_front, progress, direction, transition, content_width),
          pose(!a_front, progress, direction, transition, content_width)};
}

// Widened to 64 bits because the difference of two ints can overflow.
bool end_guard_running(int clock, int change_time) {
  return static_cast<std::int64_t>(clock) - change_time < transition_ms;
}

// Jumps the clock to the transition's end if it has not got there, so that progress reaches 1 and
// end_guard_running turns false; a clock already past the end is left alone.
int end_guard_tick(int clock, int change_time) {
  if (static_cast<std::int64_t>(clock) - change_time > transition_ms - 1) return clock;
  return to_int(static_cast<double>(change_time) + transition_ms);
}

bool controls_hide_timer_running(bool presenting, bool controls_visible) { return presenting && controls_visible; }

ControlsState controls_hide_tick(ControlsState s) {
  if (s.hovered) {
    s.idle_ticks = 0;
    return s;
  }
  // Counting stops at INT_MAX, as a signed overflow would be undefined. The controls hide on the
  // fifth tick in a row without hover.
  s.idle_ticks = s.idle_ticks == INT_MAX ? INT_MAX : s.idle_ticks + 1;
  if (s.idle_ticks > 4) s.visible = false;
  return s;
}

ControlsState controls_woken(ControlsState s) {
  s.idle_ticks = 0;
  s.visible = true;
  return s;
}

// Entering wakes the controls. Leaving changes just the flag, and the idle count then starts from
// 0 because hovered ticks kept it there.
ControlsState controls_hover_changed(ControlsState s, bool hovered) {
  s.hovered = hovered;
  if (hovered) s = controls_woken(s);
  return s;
}

// Even after visible has gone false, a visible cursor keeps the controls up while fewer than five
// idle ticks have passed.
bool controls_shown(bool presenting, const ControlsState& s, bool cursor_visible) {
  return presenting && (s.visible || (cursor_visible && s.idle_ticks < 5));
}

// ---- presenting bar -------------------------------------------------------------

int bar_page_index(int page_rows, int first_row_page) { return page_rows <= 0 ? -1 : first_row_page; }

// The -1 that bar_page_index gives for no rows fails the first test, so an empty slide has no
// label.
bool bar_has_page_label(int page_index, int pdf_page_rows) { return page_index >= 0 && page_index < pdf_page_rows; }

float bar_label_row_width(float chip_width, float title_width) {
  return min_of(static_cast<float>(static_cast<double>(chip_width) + 8.0 + title_width), bar_label_row_max);
}

float bar_label_group_width(bool has_label, float label_row_width) { return has_label ? label_row_width + 16 : 0; }

// Must agree with bar_cell_widths: 29 is the label group's 16 px padding, the 9 px cell after it
// and two 2 px gaps. Without a label both cells are empty and just the gaps, 4 px, remain.
float bar_width(bool has_label, float label_row_width) {
  return (has_label ? label_row_width + 29 : 4) + bar_fixed_width;
}

// Cells of a missing label get width 0 and are not left out, so the other cells keep their
// indexes.
std::array<float, 7> bar_cell_widths(bool has_label, float label_row_width) {
  return {bar_label_group_width(has_label, label_row_width), has_label ? 9.0f : 0.0f, 36, 132, 36, 9, 112};
}

// Left edges of the cells, starting 6 px in with 2 px between them. Without a label they are 6, 8,
// 10, 48, 182, 220 and 231.
std::array<float, 7> bar_cells(bool has_label, float label_row_width) {
  const auto widths = bar_cell_widths(has_label, label_row_width);
  std::array<float, 7> x{};
  float at = 6;
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = at;
    at += widths[i] + 2;
  }
  return x;
}

float bar_x(float workspace_width, float width) { return (workspace_width - width) / 2; }

float bar_y(float workspace_height, bool shown) { return workspace_height - 72 + (shown ? 0 : 8); }

// current_slide counts from 0, so the first of four slides fills a quarter of the track. The floor
// of 1 avoids dividing by zero.
float bar_progress_width(int current_slide, int slide_count) {
  const double n = std::max(slide_count, 1);
  return static_cast<float>((static_cast<double>(current_slide) + 1.0) / n * bar_track_width);
}

bool bar_chip_shows_label(int label_graphemes) { return label_graphemes > 0 && label_graphemes < 9; }

// Adding 1 in long long keeps INT_MAX from overflowing. Index 8 gives 09 and index 9 gives 10.
std::string bar_page_number_text(int page_index) {
  const long long n = static_cast<long long>(page_index) + 1;
  return (page_index < 9 ? "0" : "") + std::to_string(n);
}

std::string bar_counter_text(int current_slide, int slide_count) {
  const long long c = static_cast<long long>(current_slide) + 1;
  return (current_slide < 9 ? "0" : "") + std::to_string(c) + " / " + (slide_count <= 9 ? "0" : "") +
         std::to_string(slide_count);
}

// ---- rulers ---------------------------------------------------------------------

int ruler_major_step(int w) {
  // Each step divides by 10, so ruler_minor_step stays whole; a 1920 px output has major steps of
  // 240 and minor steps of 24.
  if (w <= 1400) return 160;
  if (w <= 2600) return 240;
  if (w < 5201) return 480;
  return 960;
}

int ruler_minor_step(int output_width) { return ruler_major_step(output_width) / 10; }

// Counts minor ticks strictly inside the ruler, hence the minus 1: 1920 px at 24 gives 79, leaving
// out the one on the end. The step comes from the output's width for either ruler, so both share
// one scale.
int ruler_tick_count(int output_size, int output_width) {
  const int m = ruler_minor_step(output_width);
  const int n = to_int(std::floor((static_cast<double>(output_size) - 1.0) / m));
  if (n < 0) return 0;
  return n > max_ruler_ticks ? max_ruler_ticks : n;
}

// The end gets its own label when it falls on a major step or at least two thirds of a step past
// one. For a 1920 by 1080 output, 1920 qualifies, but 1080 lies 120 past 960 with a step of 240
// and does not.
bool ruler_end_label_shown(int output_size, int output_width) {
  const int step = ruler_major_step(output_width);
  int r = output_size % step;
  if (r < 0) r += step;
  return r == 0 || 3.0 * r >= 2.0 * step;
}

bool ruler_marker_shown(int selected_page, std::string_view tool, float frame_extent, int live_page_id) {
  return selected_page >= 0 && tool == "select" && frame_extent > 0 && live_page_id < 0;
}

float ruler_tick_pos(int value, int output_size, float view_length) {
  return static_cast<float>(static_cast<double>(value) / output_size * view_length);
}

bool ruler_tick_major(int value, int output_width) {
  const int step = ruler_major_step(output_width);
  int r = value % step;
  if (r < 0) r += step;
  return r == 0;
}

// A label is taken as 34 px long from x and must keep clear of the badges at the frame's ends.
// With the frame starting at 100, labels with x between 62 and 148 give way.
bool ruler_label_hits_marker(bool marker_shown, float x, float frame_start, float frame_extent, float view_length) {
  if (!marker_shown) return false;
  const float c = max_of(frame_start, 0.0f);
  const double xd = x;
  if (xd + 34.0 > static_cast<double>(c) - 4.0 && xd < static_cast<double>(c) + 48.0) return true;
  // Under 80 px there is no end badge to avoid; this limit must match marker_end_badge_shown.
  if (std::isnan(frame_extent) || frame_extent < 80.0f) return false;
  const float f = min_of(view_length, frame_start + frame_extent);
  return xd + 34.0 > static_cast<double>(f) - 38.0 && xd < static_cast<double>(f) + 50.0;
}

bool ruler_label_shown(bool major, int value, int output_size, float pos, float view_length, bool end_label_shown,
                       bool vertical, bool hits_marker) {
  if (!major) return false;
  if (value >= output_size) return false;
  // A label needs more room before the end when the end label stands there. On a 1000 px
  // horizontal ruler, that means a position below 952, against 996 without it.
  const double margin = end_label_shown ? (vertical ? 44.0 : 48.0) : 4.0;
  if (!(static_cast<double>(pos) < static_cast<double>(view_length) - margin)) return false;
  return !hits_marker;
}

// Length of the part of the frame that lies on the slide; 0 when the frame is wholly outside.
float marker_band_length(float view_length, float frame_start, float frame_extent) {
  return max_of(0.0f, min_of(view_length, frame_start + frame_extent) - max_of(frame_start, 0.0f));
}

// A frame that starts left of the slide reads 0, and marker_end_value likewise stops at the output
// size, so the badges describe the part on the slide.
int marker_start_value(int output_size, float frame_start, float view_length) {
  return to_int(round_half_away(static_cast<double>(output_size) * max_of(frame_start, 0.0f) / view_length));
}

int marker_end_value(int output_size, float frame_start, float frame_extent, float view_length) {
  const float e = min_of(view_length, frame_start + frame_extent);
  return to_int(round_half_away(static_cast<double>(e) / view_length * output_size));
}

bool marker_end_badge_shown(float frame_extent) { return frame_extent >= 80.0f; }

// ---- placed page frame ------------------------------------------------------------

FrameBox frame_box(float canvas_width, float canvas_height, const PageRowBox& row) {
  FrameBox f;
  f.x = static_cast<float>(canvas_width * (static_cast<double>(row.x) / 100.0));
  f.y = static_cast<float>(canvas_height * (static_cast<double>(row.y) / 100.0));
  f.width = static_cast<float>(canvas_width * (static_cast<double>(row.w) / 100.0));
  f.height = static_cast<float>(static_cast<double>(f.width) / max_of(row.aspect, 0.1f));
  // The kept share is floored at 0.05 so that a crop of nearly everything cannot divide by zero. A
  // 400 px frame cropped by 0.1 left and right keeps 0.8, so the full page is 500 px wide and
  // starts at -50.
  const float kept_w = max_of(static_cast<float>(1.0 - row.crop.left - row.crop.right), 0.05f);
  const float kept_h = max_of(static_cast<float>(1.0 - row.crop.top - row.crop.bottom), 0.05f);
  f.page_full_width = static_cast<float>(static_cast<double>(f.width) / kept_w);
  f.page_full_height = static_cast<float>(static_cast<double>(f.height) / kept_h);
  f.image_x = static_cast<float>(f.width * (-static_cast<double>(row.crop.left) / kept_w));
  f.image_y = static_cast<float>(f.height * (-static_cast<double>(row.crop.top) / kept_h));
  return f;
}

// The four sides are summed against a small threshold, so rounding leftovers do not count as a
// crop.
bool frame_cropped(const Crop& c) {
  return static_cast<double>(c.bottom) + c.top + c.left + c.right > 0.0005;
}

ImageSize page_image_size(bool presenting, float full_width, float full_height, int image_width, int image_height,
                          float scale) {
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  const double own_w = image_width / s, own_h = image_height / s;
  // The slack is 1.5 image pixels in layout units. At scale 2 a 3200 px image is 1600 wide and may
  // differ by 0.75; within that the image's own size is used, which avoids resampling it by a
  // fraction of a pixel.
  const double slack = 1.5 / s;
  const bool exact = presenting && std::abs(full_width - own_w) <= slack && std::abs(full_height - own_h) <= slack;
  if (!exact) return {full_width, full_height, false};
  return {static_cast<float>(own_w), static_cast<float>(own_h), true};
}

// Nine significant digits tell any two floats apart, so a change to the frame's position or size
// changes the key. An empty key means there is nothing to show as selected.
std::string selection_key(bool selected, bool in_front, const FrameBox& frame, const Crop& crop, int page) {
  if (!selected || !in_front) return {};
  char text[200];
  std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g,%.9g%s,%d", frame.x, frame.y, frame.width, frame.height,
                frame_cropped(crop) ? ",c" : "", page);
  return text;
}

bool frame_published(int selected_page, bool presenting, bool in_front, std::optional<int> row_id) {
  return row_id && *row_id == selected_page && !presenting && in_front;
}

FramePublication frame_publication(int selected_page, bool presenting, bool in_front, float canvas_width,
                                   float canvas_height, std::optional<int> row_id, const PageRowBox& row, int page) {
  FramePublication out;
  if (!frame_published(selected_page, presenting, in_front, row_id)) return out;
  out.frame = frame_box(canvas_width, canvas_height, row);
  out.cropped = frame_cropped(row.crop);
  out.page = page;
  // Both flags can be passed as true because frame_published has already required them.
  out.key = selection_key(true, true, out.frame, row.crop, page);
  return out;
}

// ---- marks and pointer areas ------------------------------------------------------

Rect mark_box(float cw, float ch, float x, float y, float w, float h) {
  // Sizes are floored at 4 px, so a flat or upright line still has a box with some area.
  return {static_cast<float>(static_cast<double>(cw) * x / 100.0), static_cast<float>(static_cast<double>(ch) * y / 100.0),
          max_of(static_cast<float>(static_cast<double>(cw) * w / 100.0), 4.0f),
          max_of(static_cast<float>(static_cast<double>(ch) * h / 100.0), 4.0f)};
}

float mark_pointer_percent(float row_start, float pointer, float canvas_size) {
  return static_cast<float>(static_cast<double>(row_start) + static_cast<double>(pointer) * 100.0 / canvas_size);
}

// The position in the list is the gesture number, so reordering the names changes what callers
// receive; the loop's 10 must match the list's length.
int tool_gesture_index(std::string_view tool) {
  static constexpr std::string_view tools[] = {"pen",     "hi",    "line", "arrow", "rect",
                                               "ellipse", "cloud", "text", "note",  "eraser"};
  for (int i = 0; i < 10; ++i)
    if (tool == tools[i]) return i;
  return -1;
}

float slide_percent(float pointer, float view_size) {
  return static_cast<float>(static_cast<double>(pointer) / view_size * 100.0);
}

// Added in double and saturated, so a large step cannot overflow; the result is not limited to
// existing slides.
int slide_target(int current, int step) { return to_int(static_cast<double>(current) + step); }

Rect laser_dot(float laser_x, float laser_y, const Rect& view) {
  return {static_cast<float>(laser_x / 100.0 * view.width - 20.0),
          static_cast<float>(laser_y / 100.0 * view.height - 20.0), 40.0f, 40.0f};
}

// A value within a millionth of zero means the left or top side, anything larger the opposite one.
// On a 1600 px wide view the inset is 80, so x is 80 or 1500.
Rect line_pair_box(float right, float bottom, float view_width, float view_height) {
  const bool at_right = std::fabs(right) >= 1e-6f;
  const bool at_bottom = std::fabs(bottom) >= 1e-6f;
  const float inset_x = max_of(static_cast<float>(0.05 * view_width), 24.0f);
  const float inset_y = max_of(static_cast<float>(0.05 * view_height), 16.0f);
  return {at_right ? view_width - inset_x - 20.0f : inset_x, at_bottom ? view_height - inset_y - 20.0f : inset_y,
          20.0f, 20.0f};
}

}  // namespace qm::workspace
