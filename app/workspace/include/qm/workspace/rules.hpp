#pragma once
// Arithmetic of the editor workspace: where the slide lies on the desk, the
// dotted bands around it, the badges and read-out below it, the two-layer slide
// change, the presenting controls' idle ticks, the rulers, the placed-page
// frame and the mark boxes. Pure functions, no Qt; the markup reaches them
// through the WorkspaceRules singleton.
//
// Lengths are logical pixels stored as 32-bit floats, as the markup's own
// lengths are; intermediate sums with fractional constants run in double.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::workspace {

// Room the rulers take at the desk's left and top edges.
inline constexpr float ruler_room = 24.0f;
// No ruler draws more ticks than this, whatever the output size.
inline constexpr int max_ruler_ticks = 4096;

// ---- numbers -------------------------------------------------------------
// Nearest whole number, halves away from zero (-2.5 -> -3).
double round_half_away(double value);
// Pixel size of a text mark's letters on a canvas `canvas_width` wide: the
// font size is for an output 1920 px wide, and never below 6 px.
double text_px(double font_size, double canvas_width);
// Pixel width of a mark's stroke on such a canvas: the width too is for an
// output 1920 px wide, as the exports draw it; never below 1.2 px.
double stroke_px(double width, double canvas_width);
// To int: saturates at the int range; NaN gives 0.
int to_int(double value);
// max/min that take the other operand when one is NaN.
float max_of(float a, float b);
float min_of(float a, float b);
// Whole numbers as plain digits ("641", "-3", "80000"), no grouping or fraction.
std::string whole_text(double value);

// ---- theme -----------------------------------------------------------------
enum class Look { light, dark, high_contrast };
// 1 dark, 2 high contrast, anything else light.
Look look_of(int mode);

// ---- slide on the desk -----------------------------------------------------
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct SlideFit {
  float output_aspect = 0;
  float fit_width = 0, fit_height = 0;
  Rect view;  // slide_view_x/y/width/height
};
SlideFit fit_slide(float desk_width, float desk_height, int output_width, int output_height, bool presenting);

// The rectangle the dot bands leave free and the desk below the slide.
struct DeskFrame {
  float dot_free_left = 0, dot_free_top = 0, dot_free_right = 0, dot_free_bottom = 0;
  float room_below_slide = 0;
};
DeskFrame desk_frame(float desk_height, const Rect& view);

// The four dot bands in order top, bottom, left, right; no extent below 0.
std::array<Rect, 4> dot_bands(float desk_width, float desk_height, const DeskFrame& frame);

// Dot tile phase of a band: where the desk's tile origin lies inside it.
struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
Point dot_origin(const Rect& band);

Rect ruler_corner(const Rect& view);

// The content box the pan-and-zoom drift enlarges and shifts, in sheet
// coordinates; shifted no further than the enlargement lets it still cover the sheet.
Rect content_box(const Rect& view, float zoom, float pan_percent);

// ---- frame size badge and zoom read-out -------------------------------------
struct SelectionInputs {
  bool presenting = false;
  int selected_page = -1;
  std::string_view tool = "select";
  int live_page_id = -1;
  float frame_x = 0, frame_y = 0, frame_width = 0, frame_height = 0;
};
bool size_badge_below(const SelectionInputs& in, const Rect& view, float room_below_slide);
// `desk_height` and `view` give the room below the slide, measured in double.
bool zoom_readout_shown(bool presenting, float desk_height, const Rect& view, bool badge_below, float frame_x,
                        float frame_width);

// Output pixels of a frame length on the slide (both badge numbers use the width ratio).
int frame_output_px(int output_width, float frame_length, float view_width);
std::string size_badge_text(int px_width, int px_height);
// Left edge of the pill `pill_width` wide: centred under the frame, kept on the slide.
float size_badge_x(const Rect& view, float frame_x, float frame_width, float pill_width);
float size_badge_y(const Rect& view);

double zoom_percent(float view_width, int output_width);
std::string zoom_text(float view_width, int output_width);
// Read-out at (x, y) for a row `row_width` wide.
Point zoom_readout_position(const Rect& view, float row_width);

// ---- slide-change transition --------------------------------------------------
inline constexpr int transition_ms = 600;

float transition_progress(int clock, int change_time);

struct LayerPose {
  bool in_front = false;
  float progress = 0;
  float scale = 1;
  float x = 0;
  float opacity = 1;
  bool visible = true;
  bool opaque_backdrop = true;  // white behind the layer; transparent otherwise
};
struct LayerPair {
  LayerPose a, b;
};
// `content_width` is the content box width; change_count's parity picks the front layer.
LayerPair layer_poses(float progress, int change_count, int direction, std::string_view transition,
                      float content_width);
bool layer_a_in_front(int change_count);

// The end guard runs while the clock lies less than 600 ms past the change.
bool end_guard_running(int clock, int change_time);
// The clock the guard's tick writes, or the clock unchanged when the change is over.
int end_guard_tick(int clock, int change_time);

struct ControlsState {
  bool hovered = false;
  int idle_ticks = 0;
  bool visible = true;
  bool operator==(const ControlsState&) const = default;
};
bool controls_hide_timer_running(bool presenting, bool controls_visible);
ControlsState controls_hide_tick(ControlsState state);
// Pointer moved over the desk or the slide while presenting.
ControlsState controls_woken(ControlsState state);
// Hover of the presenting bar changed.
ControlsState controls_hover_changed(ControlsState state, bool hovered);
bool controls_shown(bool presenting, const ControlsState& state, bool cursor_visible);

// ---- presenting bar -------------------------------------------------------------
// The control bar over the slide while presenting: seven fixed cells (label
// group, separator, previous arrow, counter, next arrow, separator, Exit)
// between a 6 px left and an 8 px right inset, 2 px apart.
inline constexpr float bar_height = 48;
inline constexpr float bar_fixed_width = 347;
inline constexpr float bar_label_row_max = 320;
inline constexpr float bar_track_width = 112;
// −1 without placed-page rows, else the first row's PDF page.
int bar_page_index(int page_rows, int first_row_page);
bool bar_has_page_label(int page_index, int pdf_page_rows);
// min(chip + 8 + title, 320).
float bar_label_row_width(float chip_width, float title_width);
float bar_label_group_width(bool has_label, float label_row_width);
float bar_width(bool has_label, float label_row_width);
std::array<float, 7> bar_cell_widths(bool has_label, float label_row_width);
std::array<float, 7> bar_cells(bool has_label, float label_row_width);
// Centred, its bottom 24 px above the workspace's; 8 px lower while hidden.
float bar_x(float workspace_width, float bar_width);
float bar_y(float workspace_height, bool shown);
// (c + 1) / max(n, 1) × 112.
float bar_progress_width(int current_slide, int slide_count);
// The chip shows a page's own label of 1 to 8 grapheme clusters, else the
// translated "TRANG PDF {}" with this number: page + 1, at least two digits.
bool bar_chip_shows_label(int label_graphemes);
std::string bar_page_number_text(int page_index);
// "c + 1 / n", c + 1 with a leading 0 below 10, n with one up to 9: "01 / 01", "100 / 120", "01 / 00".
std::string bar_counter_text(int current_slide, int slide_count);

// ---- rulers ---------------------------------------------------------------------
int ruler_major_step(int output_width);
int ruler_minor_step(int output_width);
// Cells m, 2m, ... below `output_size`; never negative, never above max_ruler_ticks.
int ruler_tick_count(int output_size, int output_width);
bool ruler_end_label_shown(int output_size, int output_width);
bool ruler_marker_shown(int selected_page, std::string_view tool, float frame_extent, int live_page_id);
// Place of the cell with `value` along a ruler of screen length `view_length`.
float ruler_tick_pos(int value, int output_size, float view_length);
bool ruler_tick_major(int value, int output_width);
// Does a 34 px label span starting at `x` meet a marker badge?
bool ruler_label_hits_marker(bool marker_shown, float x, float frame_start, float frame_extent, float view_length);
bool ruler_label_shown(bool major, int value, int output_size, float pos, float view_length, bool end_label_shown,
                       bool vertical, bool hits_marker);
float marker_band_length(float view_length, float frame_start, float frame_extent);
int marker_start_value(int output_size, float frame_start, float view_length);
int marker_end_value(int output_size, float frame_start, float frame_extent, float view_length);
bool marker_end_badge_shown(float frame_extent);

// ---- placed page frame ------------------------------------------------------------
struct Crop {
  float left = 0, right = 0, top = 0, bottom = 0;
};
struct PageRowBox {
  float x = 0, y = 0, w = 0;  // percent of the slide
  float aspect = 1;
  Crop crop;
};
struct FrameBox {
  float x = 0, y = 0, width = 0, height = 0;
  float page_full_width = 0, page_full_height = 0;
  float image_x = 0, image_y = 0;
};
FrameBox frame_box(float canvas_width, float canvas_height, const PageRowBox& row);
bool frame_cropped(const Crop& crop);
// The size a placed page's image is drawn at, in the layer's units. While
// presenting, an image whose own pixel size is within 1.5 physical pixels of
// the whole page's size on each axis is drawn at that size, one image pixel to
// one physical pixel, so it lands unresampled; otherwise it fills the whole
// page. `scale` is physical pixels per layer unit (a non-finite or
// non-positive one counts as 1).
struct ImageSize {
  float width = 0, height = 0;
  bool pixel_exact = false;
};
ImageSize page_image_size(bool presenting, float full_width, float full_height, int image_width, int image_height,
                          float scale);
// Empty unless selected and in front; changes with every published value.
std::string selection_key(bool selected, bool in_front, const FrameBox& frame, const Crop& crop, int page);
// What one placed page's view copies into FrameDragState, and the key whose
// change makes it do so: both from the same inputs at once (the selection,
// the layer, the canvas and the row shown), never from other values of the
// view, which may still hold the row it showed before (a restack hands the
// views each other's rows). An empty key publishes nothing.
struct FramePublication {
  std::string key;
  FrameBox frame;
  bool cropped = false;
  int page = -1;
};
// Whether the view of the row `row_id` (none: a row without an id) publishes:
// the selected page, in the front layer, while not presenting.
bool frame_published(int selected_page, bool presenting, bool in_front, std::optional<int> row_id);
FramePublication frame_publication(int selected_page, bool presenting, bool in_front, float canvas_width,
                                   float canvas_height, std::optional<int> row_id, const PageRowBox& row, int page);

// ---- marks and pointer areas ------------------------------------------------------
// A mark's box in its layer; at least 4 px each way.
Rect mark_box(float canvas_width, float canvas_height, float x, float y, float w, float h);
// A pointer inside a mark, in slide percent: row start + pointer / canvas size.
float mark_pointer_percent(float row_start, float pointer, float canvas_size);
// 0 "pen" ... 9 "eraser", -1 for any other tool.
int tool_gesture_index(std::string_view tool);
// A pointer on the slide in slide percent.
float slide_percent(float pointer, float view_size);
// current + step, saturated to the int range.
int slide_target(int current, int step);
// The laser dot's box (40 x 40) centred on the laser position.
Rect laser_dot(float laser_x, float laser_y, const Rect& view);
// One safe-area corner mark (20 x 20) in slide coordinates.
Rect line_pair_box(float right, float bottom, float view_width, float view_height);

}  // namespace qm::workspace
