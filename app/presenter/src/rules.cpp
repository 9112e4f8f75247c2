/*
 * Pure functions that decide what the presenter window shows and where. They keep no state, so a
 * result depends on the arguments and the layout constants alone. A ScreenChoice picked from the
 * screen rectangles goes on to the log line that reports the opening. A key code becomes an
 * action, and the action together with the current slide and the slide count becomes a step or
 * nothing. The layout functions share out the space left after fixed margins and minimums, and
 * clamp it at zero when the window is too small.
 */
#include "qm/presenter/rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::presenter {

// The host is the first screen that contains the centre of the main window. If the centre lies on
// no screen the first one stands in, and with an empty list the host stays unset. A second screen
// is used only while presenting and with at least two screens.
ScreenChoice choose_screen(const std::vector<Rect>& screens, const Rect& main_window, bool presenting) {
  ScreenChoice out;
  out.count = screens.size();
  // Integer division truncates toward zero, as the placement has always counted.
  const long long cx = static_cast<long long>(main_window.x) + main_window.width / 2;
  // Widened before the addition, so a coordinate near the int limit cannot overflow.
  const long long cy = static_cast<long long>(main_window.y) + main_window.height / 2;
  for (const Rect& s : screens) {
    // Left and top edges belong to a screen, right and bottom edges do not. With screens at 0 and
    // 1920, a centre at x = 1920 is on the second one alone.
    if (s.x <= cx && cx < static_cast<long long>(s.x) + s.width && s.y <= cy &&
        cy < static_cast<long long>(s.y) + s.height) {
      out.host = s;
      break;
    }
  }
  if (!out.host && !screens.empty()) out.host = screens.front();
  out.second = presenting && screens.size() >= 2;
  if (out.second) {
    // Screens are compared by their rectangles, so two with equal geometry leave the target unset
    // although second is true.
    for (const Rect& s : screens) {
      if (!(s == *out.host)) {
        out.target = s;
        break;
      }
    }
  }
  return out;
}

std::string host_text(const std::optional<Rect>& host) {
  if (!host) return "-";
  return fmt::format("{},{},{}x{}", host->x, host->y, host->width, host->height);
}

// The tests match this line word for word, so its wording and field order have to change together
// with them.
std::string open_line(const ScreenChoice& choice) {
  return fmt::format("[M7] presenter open monitors={} second={} host={}", choice.count,
                     choice.second ? "true" : "false", host_text(choice.host));
}

// Negative times count as zero. Below an hour the text is minutes and seconds, 754 giving "12:34".
// From 3600 on unpadded hours come first, giving "1:00:00".
std::string elapsed_text(std::int64_t s) {
  if (s < 0) s = 0;
  if (s <= 3599) return fmt::format("{:02}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

std::string clock_text(int hour, int minute) { return fmt::format("{:02}:{:02}", hour, minute); }

KeyAction key_action(int k) {
  switch (k) {
    case key::right:
    case key::page_down:
    case key::space:
    case key::down:
    case key::enter:
    case key::ret:
      return KeyAction::next;
    case key::left:
    case key::page_up:
    case key::up:
      return KeyAction::previous;
    case key::home:
      return KeyAction::first;
    case key::end:
      return KeyAction::last;
    case key::escape:
      return KeyAction::close;
    default:
      return KeyAction::none;
  }
}

// Slides count from zero, and c is the current one of n. An empty result means stay: there is no
// wrapping at either end. The second value of a step is its direction, 1 forward and -1 back.
std::optional<NavStep> navigation(KeyAction action, int c, int n) {
  switch (action) {
    case KeyAction::next:
      // Widened so that c + 1 cannot overflow.
      if (static_cast<long long>(c) + 1 < n) return NavStep{c + 1, 1};
      return std::nullopt;
    case KeyAction::previous:
      if (c >= 1) return NavStep{c - 1, -1};
      return std::nullopt;
    case KeyAction::first:
      return NavStep{0, -1};
    case KeyAction::last:
      if (n >= 1) return NavStep{n - 1, 1};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Joins the texts of the text-kind marks in mark order, one per line, and counts them. A null
// slide gives empty notes.
Notes slide_notes(const core::Slide* slide) {
  Notes out;
  if (!slide) return out;
  for (const core::Mark& m : slide->marks) {
    if (!core::is_text_kind(m.kind) || m.text.empty()) continue;
    // Keyed to the count, so skipped marks leave no blank line and the text has no trailing break.
    if (out.count > 0) out.text += '\n';
    out.text += m.text;
    ++out.count;
  }
  return out;
}

std::string counter_text(int current, int count) { return fmt::format("{} / {}", current + 1, count); }

// The current slide and, when there is one, its successor: of 3 slides, 0 gives {0, 1} and 2 gives
// {2}.
std::vector<std::size_t> frame_indices(int current, int count) {
  const auto c = static_cast<std::size_t>(std::max(current, 0));
  if (static_cast<long long>(current) + 1 < count) return {c, c + 1};
  return {c};
}

// Scales the output's proportions to a picture frame_width wide. With a width of 960, an output of
// 1920 x 1080 gives 1080 * 960 / 1920 = 540. A missing width or height is replaced on its own.
std::uint32_t render_height(std::int64_t output_width, std::int64_t output_height) {
  const double w = output_width > 0 ? static_cast<double>(output_width) : 1920.0;
  const double h = output_height > 0 ? static_cast<double>(output_height) : 1080.0;
  const double r = std::round(h * frame_width / w);
  const double cap = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  // The negated test also catches NaN. The upper bound is checked before the cast, because
  // converting a double that does not fit the integer type is undefined.
  const std::uint32_t v = !(r > 0) ? 0u : r >= cap ? std::numeric_limits<std::uint32_t>::max()
                                                    : static_cast<std::uint32_t>(r);
  return v < 3 ? 2u : v;
}

std::string slow_apply_line(double to_current_ms, double total_ms) {
  return fmt::format("[ui-slow] presenter apply cur={:.1f}ms tổng={:.1f}ms", to_current_ms, total_ms);
}

// a and b are the minimum widths of the left and right columns, and the spare width is split 3 to
// 2. With 1000 available and minimums of 300 and 200, the spare 500 makes them 600 and 400.
Columns columns(double window_width, double a, double b) {
  const double avail = window_width - 2 * panel_padding - panel_gap;
  // A window too narrow for both minimums keeps them; the row runs over.
  const double rest = std::max(0.0, avail - a - b);
  Columns c;
  c.left = a + rest * 3.0 / 5.0;
  c.right = b + rest * 2.0 / 5.0;
  c.right_x = panel_padding + c.left + panel_gap;
  return c;
}

double column_height(double window_height) {
  return std::max(0.0, window_height - header_height - 2 * panel_padding);
}

// Stacks caption, next frame, caption and notes with three gaps between them. Spare height goes 2
// to 1 to the next frame and the notes. With none to spare both keep their minimums and the stack
// runs over the column.
RightRows right_rows(double column_height, double next_caption, double notes_caption) {
  const double rest =
      std::max(0.0, column_height - next_caption - notes_caption - 3 * column_spacing - next_frame_minimum -
                        notes_frame_minimum);
  RightRows r;
  r.next_y = next_caption + column_spacing;
  r.next_height = next_frame_minimum + rest * 2.0 / 3.0;
  r.notes_caption_y = r.next_y + r.next_height + column_spacing;
  r.notes_y = r.notes_caption_y + notes_caption + column_spacing;
  r.notes_height = notes_frame_minimum + rest / 3.0;
  return r;
}

double current_frame_height(double column_height, double caption_height) {
  return std::max(0.0, column_height - caption_height - column_spacing);
}

// Lays the header out from the right edge inwards, then looks for room for the counter. Each
// failed try drops one more thing: first the title, then the reset button, then the clock. The
// fourth try is taken whether or not it fits.
HeaderPlaces header_places(double w, double clock_width, double counter_width, double title_width,
                           double elapsed_width) {
  const double time_width = std::max(time_block_width, elapsed_width);
  HeaderPlaces p;
  for (int left_out = 0;; ++left_out) {
    p.title_shown = left_out < 1;
    p.reset_shown = left_out < 2;
    p.clock_shown = left_out < 3;
    p.close_x = w - header_margin - header_button_width;
    double x = p.close_x;
    // A hidden item still gets a coordinate, but x does not move past it, so its neighbour takes
    // over the space.
    p.clock_x = x - header_gap - clock_width;
    if (p.clock_shown)
      x = p.clock_x;
    p.reset_x = x - header_gap - header_button_width;
    if (p.reset_shown)
      x = p.reset_x;
    p.time_x = x - header_gap - time_width;
    // lo and hi bound the counter's left edge, between whatever stands on the left and the elapsed
    // time.
    const double lo = p.title_shown ? header_margin + title_width + header_gap : header_margin;
    const double hi = p.time_x - header_gap - counter_width;
    if (lo <= hi || left_out == 3) {
      // Centred in the window if the bounds allow it. At w = 1000 and a counter of 100 the centre
      // is 450, and hi = 400 pulls it to 400. On a last try where the bounds cross, lo wins.
      p.counter_x = std::max(std::min((w - counter_width) / 2, hi), lo);
      return p;
    }
  }
}

}  // namespace qm::presenter
