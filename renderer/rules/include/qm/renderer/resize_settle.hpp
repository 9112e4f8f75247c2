#pragma once
// Resize settle: while the user drags a window's border, the window shows a
// picture of its last full layout stretched to the new size and lays its
// content out again only once the size has stayed put for the settle period
// (QM_RESIZE_MS, default 150 ms, 0 off). Qt-free: the machine takes events
// with their time and answers what the window should do.
//
//   ResizeSettle settle(150, {1456, 859});
//   apply(settle.on_resize(now, 1500, 900));   // after the first frame: snapshot, arm the timer
//   apply(settle.on_timer(later));              // period passed: lay out at the window's size
//   apply(settle.on_frame_swapped(after));      // "[resize-settle] ms=N"
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::renderer {

inline constexpr uint64_t default_resize_settle_ms = 150;
// The timer's first wait is the period plus this.
inline constexpr uint64_t resize_settle_slack_ms = 20;

// An optional "+", then one or more digits "0"-"9" and nothing else, below
// 2^64; anything else (empty, blanks, "-", units, overflow) is invalid.
std::optional<uint64_t> parse_resize_settle_ms(std::string_view text);

// The period from QM_RESIZE_MS's value: unset or invalid gives 150.
uint64_t resize_settle_period(const std::optional<std::string>& value);

// A wait in whole milliseconds as a timer takes it: longer waits saturate at
// the largest interval a QTimer accepts.
std::chrono::milliseconds settle_timer_interval(uint64_t ms);

struct SettleSize {
    int width = 0;
    int height = 0;
    bool operator==(const SettleSize&) const = default;
};

struct SettleActions {
    std::optional<SettleSize> lay_out;                   // the content's settled size becomes this
    bool take_snapshot = false;                          // freeze the current picture and show it stretched
    bool hide_snapshot = false;                          // drop the stretched picture
    std::optional<std::chrono::milliseconds> arm_timer;  // (re)start the single-shot timer
    std::optional<std::string> line;                     // "[resize-settle] ms=N" for standard error
};

class ResizeSettle {
public:
    using Instant = std::chrono::steady_clock::time_point;

    ResizeSettle(uint64_t period_ms, SettleSize window);

    // The window took a new size.
    SettleActions on_resize(Instant now, int width, int height);
    // The single-shot timer fired.
    SettleActions on_timer(Instant now);
    // A frame reached the screen.
    SettleActions on_frame_swapped(Instant now);

    uint64_t period_ms() const { return period_ms_; }
    SettleSize settled() const { return settled_; }
    bool settling() const { return settling_; }

private:
    uint64_t since_resize_ms(Instant now) const;

    uint64_t period_ms_;
    SettleSize window_;
    SettleSize settled_;
    bool framed_ = false;       // a frame has been shown
    bool settling_ = false;     // the stretched picture is up
    bool line_pending_ = false; // the settle ended; the next frame writes the line
    Instant last_resize_{};
};

} // namespace qm::renderer
