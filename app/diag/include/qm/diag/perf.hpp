#pragma once
// Performance mode ("--fps" or an "fps=" entry in autoexport.txt): a 4 ms
// heartbeat counts the frames the main window renders, keeps `fps-text`
// current and writes "[ft]", "[fps@…]" and "[sz]" lines; the "ui-stall-watch"
// thread reports UI stalls over 45 ms; "mem-log" (QM_MEM_LOG) the process
// memory every second; QM_SLOW_RENDER every frame that renders for more than
// 12 ms. The pointer trace ("[ptrace]") follows each switch of presenting in
// every mode.
//
// The rules are small records with pure steps, driven by the injectable clock;
// start_performance_mode wires them to the window, its timer and the threads.
#include "qm/platform/clock.hpp"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QQuickWindow;

namespace qm::ui {
class AppWindow;
}

namespace qm::diag {

using Instant = std::chrono::steady_clock::time_point;
using LineOut = std::function<void(const std::string&)>;

// One line to `out`, or to standard error when `out` is empty.
void write_out(const LineOut& out, const std::string& line);

// Microseconds from the start instant to the latest heartbeat tick; 0 before the first.
std::atomic<uint64_t>& ui_heartbeat();

// The "fps=" setting: the frame-rate log file, shared with the probe runner.
void set_fps_log_path(std::optional<std::string> path);
std::optional<std::string> fps_log_path();
// Appends one line (a newline added) when a path is set; failures are ignored.
void append_fps_log(std::string_view line);

// Set while a probe run moves and zooms; the heartbeat then logs every frame to the file.
bool& zoom_measuring();

// Whether frames are wanted: presenting, a button held, or input within 250 ms.
bool keep_animating_wish(bool presenting, bool button_held, std::optional<Instant> last_input, Instant now);

// Frames and the once-a-second report.
struct FrameCounter {
    float last_tick = std::numeric_limits<float>::quiet_NaN();
    uint32_t frames = 0;
    Instant last_report;

    // A non-negative frame-tick different from the last one is one rendered frame.
    bool frame(float tick);
    // At least a second after the last report: the rate, and the counter starts over.
    std::optional<double> report(Instant now);
};

std::string fps_text(double rate);                      // "FPS 12"
std::string fps_line(uint64_t ms, double rate);          // "[fps@1200ms] 12.0"

// The pointer trace: armed by each switch of presenting, filled for 400 ms
// (at most 200 entries), then written as one "[ptrace]" line and disarmed.
class PointerTrace {
public:
    void arm(Instant now);
    bool armed() const { return armed_.has_value(); }
    // Adds an entry, or returns the line when this note ends the trace.
    std::optional<std::string> note(std::string_view text, Instant now);

private:
    std::optional<Instant> armed_;
    std::vector<std::pair<float, std::string>> entries_;
};

// The UI thread's trace (presentation switch and event hook use it).
PointerTrace& pointer_trace();
void arm_pointer_trace();
void pointer_trace_note(std::string_view text);

// The stall watchdog's step: given the microseconds since start and the
// heartbeat, the "[stall]" line when a stall has just ended.
class StallWatch {
public:
    std::optional<std::string> step(uint64_t now_us, uint64_t heartbeat_us);

private:
    std::optional<uint64_t> stall_start_;
};

// The slow-frame notifier: before and after each render.
class SlowRender {
public:
    void before(Instant now) { began_ = now; }
    // "[slow-render] t={}ms dur={:.1}ms" for a frame of more than 12 ms.
    std::optional<std::string> after(Instant now, Instant start);

private:
    std::optional<Instant> began_;
};

// "[mem@{}ms] ws={} priv={} MB" from /proc/self/status text (VmRSS; RssAnon + VmSwap).
std::optional<std::string> memory_line(std::string_view proc_status, uint64_t ms);

struct PerfOptions {
    Instant start;                          // the start-up instant every time is measured from
    bool mem_log = false;                   // QM_MEM_LOG set
    bool slow_render = false;               // QM_SLOW_RENDER set
    const platform::Clock* clock = nullptr; // default: the steady clock
    LineOut line;                           // default: standard error; also called from the threads
};

// The heartbeat's state between ticks.
struct Heartbeat {
    QPointer<QQuickWindow> window;
    PerfOptions options;
    FrameCounter counter;
    uint32_t seen_width = 0, seen_height = 0;
};
// One 4 ms tick (UI thread).
void heartbeat_tick(Heartbeat& beat);

// Starts the threads, the notifier and the heartbeat timer.
void start_performance_mode(const ui::AppWindow& window, PerfOptions options);

} // namespace qm::diag
