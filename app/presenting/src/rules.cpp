/*
 * Decides what one tick of a presentation's drift, pointer and transition timers should change,
 * and works out the height of the cube pictures and which of them to drop. Nothing here reads a
 * clock or touches a window: the caller passes in the time and the current values and applies the
 * result, where an empty optional means leave that value alone. Pointer state is carried between
 * ticks by the caller, which must hand the state cursor_step returned back to its next call.
 */
#include "qm/presenting/rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qm::presenting {

DriftPose drift_pose(double t) {
  const double h = std::fmod(t, drift_cycle_s);
  const double q = h / drift_half_cycle_s;
  // Rises from 0 to 1 over the first half cycle and falls back over the second, so the zoom has no
  // jump where the cycle wraps. At the turn tri is 1, 1 - cos(pi) is 2, and the zoom is 1 +
  // drift_zoom_amplitude.
  const double tri = q < 1.0 ? q : 2.0 - q;
  DriftPose p;
  p.zoom = static_cast<float>(1.0 + (1.0 - std::cos(std::numbers::pi * tri)) * drift_zoom_amplitude * 0.5);
  p.pan = static_cast<float>(2.0 * std::sin(std::numbers::pi * t / drift_half_cycle_s));
  return p;
}

std::optional<DriftPose> drift_step(bool presenting, bool ken_burns, double seconds, double current_zoom) {
  if (presenting && ken_burns) return drift_pose(seconds);
  // The resting pose is given only while the zoom is off 1.0, so the tick after a reset writes
  // nothing. The negated test also resets a NaN zoom.
  if (!(current_zoom == 1.0)) return DriftPose{1.0f, 0.0f};
  return std::nullopt;
}

CursorStep cursor_step(const CursorState& state, bool presenting, std::optional<PointerPos> pos, Instant now,
                       bool visible) {
  CursorStep out{state, std::nullopt};
  if (!presenting) {
    if (!visible) out.set_visible = true;
    out.state.deadline.reset();
    return out;
  }
  if (pos && *pos != state.last) {
    out.state.last = *pos;
    out.state.deadline = now + cursor_hide_delay;
    if (!visible) out.set_visible = true;
    return out;
  }
  // A still pointer gets its deadline on the first tick that finds none; later ticks leave it
  // alone, so standing still cannot put off the hiding.
  if (!state.deadline)
    out.state.deadline = now + cursor_hide_delay;
  else if (now >= *state.deadline && visible)
    out.set_visible = false;
  return out;
}

TickStep transition_step(const TickInputs& in) {
  using namespace std::chrono;
  TickStep out;
  // A selection shown at once (go_to_slide leaves the change time long before
  // the clock's zero) has no change to animate: its 700 ms need no ticks, whose
  // every write would cost the window a frame while a document opens.
  const bool animated = in.change_time > -clock_cap_ms;
  const bool recent = animated && in.since_selection && *in.since_selection < milliseconds(clock_cap_ms);
  if (in.presenting || recent) {
    int clock = clock_cap_ms;
    if (in.since_selection) {
      const auto ms = duration_cast<milliseconds>(*in.since_selection).count();
      clock = static_cast<int>(ms < 0 ? 0 : ms > clock_cap_ms ? clock_cap_ms : ms);
    }
    if (clock != in.clock) out.clock = clock;
    // The difference as the unsigned 32-bit value it is: a change time in the
    // future or far in the past gives a large d and no frame.
    const std::uint32_t d = static_cast<std::uint32_t>(clock) - static_cast<std::uint32_t>(in.change_time);
    if (in.cube && d <= static_cast<std::uint32_t>(clock_cap_ms - 1)) {
      out.draw_cube = true;
      // t runs past 1 in the last 100 ms: d = 600 gives 1.0 and d = 699 gives 1.165.
      out.t = static_cast<float>(d) / 600.0f;
    } else if (in.snapshot_taken) {
      out.snapshot_taken = false;
    }
    return out;
  }
  // The snapshot goes first and the clock reaches its cap on a later tick; after that the idle
  // ticks write nothing.
  if (in.snapshot_taken)
    out.snapshot_taken = false;
  else if (in.clock <= clock_cap_ms - 1)
    out.clock = clock_cap_ms;
  return out;
}

std::uint32_t cube_frame_height(std::int64_t output_width, std::int64_t output_height) {
  const double aspect = static_cast<double>(output_width) / static_cast<double>(output_height);
  // With a width of 560, 1920 x 1080 gives 315 and 1080 x 1920 gives 995.6, rounded to 996. A zero
  // height makes the aspect infinite and h 0, which returns 2; a zero width makes h infinite,
  // which returns the largest value.
  const double h = std::round(static_cast<double>(cube_width) / aspect);
  std::uint32_t v = 0;
  if (std::isnan(h) || h <= 0)
    v = 0;
  else if (h >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    v = std::numeric_limits<std::uint32_t>::max();
  else
    v = static_cast<std::uint32_t>(h);
  return v < 3 ? 2 : v;
}

std::vector<std::size_t> cube_evictions(std::vector<CubeKept> entries, std::size_t keep) {
  std::vector<std::size_t> out;
  // The predicate notes each dead entry as it removes it, so only live ones compete for the keep
  // places below.
  std::erase_if(entries, [&](const CubeKept& e) {
    if (e.live) return false;
    out.push_back(e.slide);
    return true;
  });
  if (entries.size() > keep) {
    std::ranges::sort(entries, [](const CubeKept& a, const CubeKept& b) { return a.used > b.used; });
    for (std::size_t i = keep; i < entries.size(); ++i) out.push_back(entries[i].slide);
  }
  return out;
}

}  // namespace qm::presenting
