#pragma once
// The presenter window's decisions as pure functions: which screen it goes to,
// its clock texts, its keys, the speaker notes of a slide, the height its
// frames are composed at, its column and row sizes and where its navigation
// moves the main window. No Qt: the glue hands in numbers and writes back what
// comes out.
#include "qm/core/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::presenter {

// ---- screens ------------------------------------------------------------------
// A screen or window rectangle, all in the same (logical) coordinates.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct ScreenChoice {
  std::optional<Rect> host;    // the screen holding the main window's centre
  bool second = false;         // presenting, with two screens or more
  std::optional<Rect> target;  // while `second`: the first screen unlike the host
  std::size_t count = 0;       // screens seen
};
// `screens` in the order the system lists them. The host holds the centre
// (x + w / 2, y + h / 2, truncated) of `main_window`; when none does, the first
// screen; none without screens.
ScreenChoice choose_screen(const std::vector<Rect>& screens, const Rect& main_window, bool presenting);
// "x,y,wxh", or "-" without a host.
std::string host_text(const std::optional<Rect>& host);
// "[M7] presenter open monitors=1 second=false host=0,0,1920x1080"
std::string open_line(const ScreenChoice& choice);
// Where the window goes before it turns full screen: 40 px inside the target.
inline constexpr int target_inset = 40;

// The window's size when it is not full screen, and the least it may take.
inline constexpr int preferred_width = 1280, preferred_height = 720;
inline constexpr int minimum_width = 640, minimum_height = 360;

// ---- clock ------------------------------------------------------------------------
inline constexpr int clock_period_ms = 100;
// "mm:ss" below an hour, else "h:mm:ss" with the hours unpadded.
std::string elapsed_text(std::int64_t seconds);
// "hh:mm" of the time of day.
std::string clock_text(int hour, int minute);

// ---- keys --------------------------------------------------------------------------
// Qt's key codes, kept here so the rules stay free of Qt (the tests check them).
namespace key {
inline constexpr int escape = 0x01000000, ret = 0x01000004, enter = 0x01000005, home = 0x01000010,
                     end = 0x01000011, left = 0x01000012, up = 0x01000013, right = 0x01000014,
                     down = 0x01000015, page_up = 0x01000016, page_down = 0x01000017, space = 0x20;
}
enum class KeyAction { none, next, previous, first, last, close };
// By key code alone (modifiers are not looked at); `none` means the key is not taken.
KeyAction key_action(int qt_key);

// ---- navigation ---------------------------------------------------------------------
struct NavStep {
  int index = 0;
  int direction = 1;
  bool operator==(const NavStep&) const = default;
};
// Where next, previous, first and last move the main window from slide `current`
// of `count`; nothing where the list ends (no wrapping).
std::optional<NavStep> navigation(KeyAction action, int current, int count);

// ---- notes and counter ---------------------------------------------------------------
struct Notes {
  std::string text;   // the texts joined by "\n"
  std::size_t count = 0;
};
// The non-empty texts of a slide's Text and Note marks, in mark order; none for no slide.
Notes slide_notes(const core::Slide* slide);
// "3 / 12".
std::string counter_text(int current, int count);
// The slides composed for a refresh: the current one and the next when there is one.
std::vector<std::size_t> frame_indices(int current, int count);

// ---- frames ------------------------------------------------------------------------------
inline constexpr std::uint32_t frame_width = 960;
// round(h * 960 / w) of the output size (1920 x 1080 for a size not above 0,
// each side on its own), saturated to 32 bits; below 3 gives 2.
std::uint32_t render_height(std::int64_t output_width, std::int64_t output_height);
// An apply on the UI thread that took this many whole milliseconds or more is logged.
inline constexpr std::int64_t slow_apply_ms = 9;
// "[ui-slow] presenter apply cur=3.2ms tổng=9.4ms" (times in milliseconds).
std::string slow_apply_line(double to_current_ms, double total_ms);

// ---- layout (logical pixels) ---------------------------------------------------------
inline constexpr double header_height = 56;
inline constexpr double panel_padding = 16, panel_gap = 16, column_spacing = 8;
inline constexpr double next_frame_minimum = 80, notes_frame_minimum = 60;
inline constexpr double header_button_width = 82, header_margin = 16, header_gap = 12, time_block_width = 100;

struct Columns {
  double left = 0, right = 0;
  double right_x = 0;  // in the body
};
// The body row's two columns: minimums first, then what is left 3 : 2.
Columns columns(double window_width, double left_minimum, double right_minimum);

struct RightRows {
  double next_y = 0, next_height = 0;
  double notes_caption_y = 0, notes_y = 0, notes_height = 0;
};
// The right column: next caption, next frame, notes caption, notes frame with
// 8 px between; the frames take their minimums, the rest shared 2 : 1.
RightRows right_rows(double column_height, double next_caption_height, double notes_caption_height);
// The left column's frame: all below its caption and the gap.
double current_frame_height(double column_height, double caption_height);
// The body's column height: the window height less the header and the padding.
double column_height(double window_height);

struct HeaderPlaces {
  double close_x = 0, clock_x = 0, reset_x = 0, time_x = 0, counter_x = 0;
  // What a narrow window leaves out, in this order: the title, the Reset
  // button, the wall clock. The Close button, the counter and the elapsed
  // time always show.
  bool title_shown = true, reset_shown = true, clock_shown = true;
};
// The header bar's places from the right edge leftwards (Close, wall clock,
// Reset, time block, 12 px apart) and the counter centred in the window.
// Where that would overlap, the counter moves into the room between the title
// and the time block, and when that room is too small for it the title, the
// Reset button and the wall clock go, one after the other, until it fits. The
// time block is as wide as its elapsed time when that passes 100 px.
HeaderPlaces header_places(double window_width, double clock_width, double counter_width, double title_width = 0,
                           double elapsed_width = 0);

}  // namespace qm::presenter
