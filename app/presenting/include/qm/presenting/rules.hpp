#pragma once
// Presenting in the main window, as pure steps: the slow pan-and-zoom drift,
// the pointer's hide timer, the slide-change clock with its cube frames, and
// the size of the cube pictures. No Qt; the glue feeds them the clock, the
// pointer position and the bridge's values and writes back what they return.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::presenting {

using Instant = std::chrono::steady_clock::time_point;

// ---- drift --------------------------------------------------------------------
inline constexpr std::chrono::milliseconds drift_period{60};
inline constexpr double drift_cycle_s = 28.0;
inline constexpr double drift_half_cycle_s = 14.0;
inline constexpr double drift_zoom_amplitude = 0.07;

struct DriftPose {
  float zoom = 1;
  float pan = 0;
  bool operator==(const DriftPose&) const = default;
};
// The pose `seconds` after the drift's origin: zoom eases 1 -> 1.07 -> 1 over
// 28 s (a triangle wave through a cosine), pan is 2 sin(pi t / 14).
DriftPose drift_pose(double seconds);
// One tick: the pose to write while presenting with the drift on; once off, a
// single reset to (1, 0) while the zoom is not exactly 1 (NaN counts as not
// 1); nothing otherwise.
std::optional<DriftPose> drift_step(bool presenting, bool ken_burns, double seconds, double current_zoom);

// ---- pointer hiding -------------------------------------------------------------
inline constexpr std::chrono::milliseconds cursor_period{150};
inline constexpr std::chrono::milliseconds cursor_hide_delay{2000};

struct PointerPos {
  int x = 0, y = 0;
  bool operator==(const PointerPos&) const = default;
};
struct CursorState {
  PointerPos last;                  // (0, 0) at start
  std::optional<Instant> deadline;  // none at start and whenever not presenting
};
struct CursorStep {
  CursorState state;
  std::optional<bool> set_visible;  // a value to write, only when it changes
};
// One tick. `pos` is empty when the position cannot be read.
CursorStep cursor_step(const CursorState& state, bool presenting, std::optional<PointerPos> pos, Instant now,
                       bool visible);

// ---- slide-change clock and cube frames -------------------------------------------
inline constexpr std::chrono::milliseconds tick_period{16};
inline constexpr int clock_cap_ms = 700;

struct TickInputs {
  bool presenting = false;
  std::optional<std::chrono::nanoseconds> since_selection;  // empty before the first selection
  int clock = 0;        // the transition clock as it stands
  int change_time = 0;  // slide_change_time
  bool cube = false;    // the transition is "cube"
  bool snapshot_taken = false;
};
struct TickStep {
  std::optional<int> clock;          // a new clock to write
  bool draw_cube = false;            // draw a frame at `t` (when both pictures are cached)
  float t = 0;                       // (clock - change_time) / 600, not clamped
  std::optional<bool> snapshot_taken;  // a value to write
};
TickStep transition_step(const TickInputs& in);

// ---- cube pictures ------------------------------------------------------------------
inline constexpr std::uint32_t cube_width = 560;
// round(560 / (w / h)) saturated to 32 bits unsigned; below 3 gives 2.
std::uint32_t cube_frame_height(std::int64_t output_width, std::int64_t output_height);
// Frames taller than this are not drawn (an absurd output aspect would ask for gigabytes).
inline constexpr std::uint32_t cube_max_height = 8192;

// A change needs the pictures of the slide left and the slide entered only;
// those of a few changes back are kept for stepping back and forth. Every one
// is 560 px wide (0.7 MB at 16:9): kept for every slide shown, a long talk
// would hold hundreds of megabytes.
inline constexpr std::size_t cube_kept = 8;
struct CubeKept {
  std::size_t slide = 0;
  std::uint64_t used = 0;  // larger: used more lately
  bool live = true;        // of the history's revision and the document now
};
// The slides whose pictures go: every one that is not live, then the least
// lately used of the rest beyond `keep`.
std::vector<std::size_t> cube_evictions(std::vector<CubeKept> entries, std::size_t keep = cube_kept);

}  // namespace qm::presenting
