/*
 * Measures a running window and writes the results as text lines. A 4 ms timer on the UI thread
 * stores a heartbeat, counts frames and notes size changes, while a background thread watches that
 * heartbeat for stalls and another can sample memory. Optional hooks on the render thread time
 * slow frames. start_performance_mode wires these parts together, and heartbeat_tick does the
 * UI-thread work. Lines pass through write_out to the caller's sink or stderr; since UI, watcher
 * and render threads all reach it, the sink has to stand concurrent calls. Frame rates also go to
 * a log file once its path is set.
 */
#include "qm/diag/perf.hpp"

#include "qm/platform/thread_name.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qm::diag {

void write_out(const LineOut& out, const std::string& line)
{
    if (out) {
        out(line);
        return;
    }
    // Text and newline go out in one fwrite, so that another thread's line cannot land between
    // them.
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace {

using namespace std::chrono_literals;

// A negative span becomes 0; cast to unsigned as it is, it would turn into a huge duration.
uint64_t micros_between(Instant from, Instant to)
{
    const auto d = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    return d < 0 ? 0 : static_cast<uint64_t>(d);
}

struct FpsSetting {
    std::mutex mutex;
    std::optional<std::string> path;
};

FpsSetting& fps_setting()
{
    static auto* s = new FpsSetting();  // used by timers until the process ends
    return *s;
}

// Returns null when the window, its QML engine or the globals are not there, so callers test one
// pointer instead of three.
ui::AppBridge* bridge_of(QQuickWindow* window)
{
    QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
    ui::UiGlobals* globals = engine ? ui::UiGlobals::find(*engine) : nullptr;
    return globals ? &globals->bridge() : nullptr;
}

} // namespace

std::atomic<uint64_t>& ui_heartbeat()
{
    // Microseconds since the start instant. The stall thread takes 0 to mean that nothing has been
    // stored yet.
    static std::atomic<uint64_t> beat{0};
    return beat;
}

void set_fps_log_path(std::optional<std::string> path)
{
    std::lock_guard lock(fps_setting().mutex);
    fps_setting().path = std::move(path);
}

std::optional<std::string> fps_log_path()
{
    std::lock_guard lock(fps_setting().mutex);
    return fps_setting().path;
}

// The lock is held through the write, so lines from different threads stay whole and the path
// cannot change halfway. Without a path the line is dropped.
void append_fps_log(std::string_view line)
{
    std::lock_guard lock(fps_setting().mutex);
    if (!fps_setting().path)
        return;
    std::ofstream out(*fps_setting().path, std::ios::app | std::ios::binary);
    out << line << '\n';
}

bool& zoom_measuring()
{
    static bool flag = false;
    return flag;
}

// The 250 ms limit is exclusive: input 249 ms ago still keeps the animation going, input exactly
// 250 ms ago does not.
bool keep_animating_wish(bool presenting, bool button_held, std::optional<Instant> last_input, Instant now)
{
    return presenting || button_held || (last_input && now - *last_input < 250ms);
}

// Counts a frame when the animation tick differs from the last one seen. A negative tick means
// idle: it is remembered but not counted, so the first tick after a pause counts even if it equals
// the one before the pause.
bool FrameCounter::frame(float tick)
{
    if (tick < 0) {
        last_tick = tick;
        return false;
    }
    if (tick == last_tick)
        return false;  // NaN, the start value, never equals: the first value is a frame
    last_tick = tick;
    ++frames;
    return true;
}

// Gives a rate at most once a second and then starts a new period. It divides by the real elapsed
// time, so 120 frames in 1.2 s give 100, not 120.
std::optional<double> FrameCounter::report(Instant now)
{
    const auto elapsed = now - last_report;
    if (elapsed < 1s)
        return std::nullopt;
    const double secs = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(frames) / secs;
    frames = 0;
    last_report = now;
    return rate;
}

std::string fps_text(double rate) { return fmt::format("FPS {:.0f}", rate); }

std::string fps_line(uint64_t ms, double rate) { return fmt::format("[fps@{}ms] {:.1f}", ms, rate); }

void PointerTrace::arm(Instant now)
{
    armed_ = now;
    entries_.clear();
    entries_.reserve(64);
}

// Collects notes for 400 ms after arm(), up to 200 of them. The first note past either limit is
// not stored itself: it triggers the joined line, and the trace is then disarmed until the next
// arm().
std::optional<std::string> PointerTrace::note(std::string_view text, Instant now)
{
    if (!armed_)
        return std::nullopt;
    const float t = std::chrono::duration<float, std::milli>(now - *armed_).count();
    if (t < 400 && entries_.size() < 200) {
        entries_.emplace_back(t, std::string(text));
        return std::nullopt;
    }
    std::string line = "[ptrace] ";
    for (size_t i = 0; i < entries_.size(); ++i)
        line += fmt::format("{}{:.1f}:{}", i ? " | " : "", entries_[i].first, entries_[i].second);
    armed_.reset();
    entries_.clear();
    return line;
}

PointerTrace& pointer_trace()
{
    static PointerTrace trace;
    return trace;
}

void arm_pointer_trace() { pointer_trace().arm(platform::steady_clock().now()); }

void pointer_trace_note(std::string_view text)
{
    if (!pointer_trace().armed())
        return;
    if (auto line = pointer_trace().note(text, platform::steady_clock().now()))
        write_out({}, *line);
}

// Works as a two-state machine. When the heartbeat falls more than 45 ms behind, its last value is
// kept as the start of the stall; the line is made only once a newer heartbeat arrives. With a
// heartbeat at 1,000,000 us and the next at 1,120,000 us it reads t=1000ms dur=120ms.
std::optional<std::string> StallWatch::step(uint64_t now_us, uint64_t heartbeat_us)
{
    if (!stall_start_) {
        const uint64_t behind = now_us > heartbeat_us ? now_us - heartbeat_us : 0;
        if (behind > 45'000)
            stall_start_ = heartbeat_us;
        return std::nullopt;
    }
    // The same old heartbeat means the stall is still going on, so nothing is reported yet.
    if (heartbeat_us <= *stall_start_)
        return std::nullopt;
    const uint64_t start = *stall_start_;
    stall_start_.reset();
    return fmt::format("[stall] t={}ms dur={}ms", start / 1000, (heartbeat_us - start) / 1000);
}

// The stored begin time is cleared before the duration is checked, so each begin gives at most one
// line. A frame of exactly 12 ms is not reported.
std::optional<std::string> SlowRender::after(Instant now, Instant start)
{
    if (!began_)
        return std::nullopt;
    const Instant began = *began_;
    began_.reset();
    const auto dur = std::chrono::duration_cast<std::chrono::microseconds>(now - began).count();
    if (dur <= 12'000)
        return std::nullopt;
    return fmt::format("[slow-render] t={}ms dur={:.1f}ms", micros_between(start, now) / 1000,
                       static_cast<double>(dur) / 1000.0);
}

std::optional<std::string> memory_line(std::string_view status, uint64_t ms)
{
    std::optional<uint64_t> rss, anon, swap;
    std::istringstream in{std::string(status)};
    std::string key;
    uint64_t value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Lines whose second field is not a number, such as the process name, are skipped here.
        if (!(fields >> key >> value))
            continue;
        if (key == "VmRSS:")
            rss = value;
        else if (key == "RssAnon:")
            anon = value;
        else if (key == "VmSwap:")
            swap = value;
    }
    // Resident and anonymous sizes are required, while a missing swap line counts as 0. For
    // example, 102400 kB anonymous plus 2048 kB swap is 104448, which shifts down to 102.
    if (!rss || !anon)
        return std::nullopt;
    // kB >> 10: whole MiB, as the working set and private bytes >> 20 would be.
    return fmt::format("[mem@{}ms] ws={} priv={} MB", ms, *rss >> 10, (*anon + swap.value_or(0)) >> 10);
}

void heartbeat_tick(Heartbeat& beat)
{
    const platform::Clock& clock = beat.options.clock ? *beat.options.clock : platform::steady_clock();
    const Instant now = clock.now();
    const uint64_t us = micros_between(beat.options.start, now);
    ui_heartbeat().store(us, std::memory_order_relaxed);
    auto& trace = pointer_trace();
    auto note = [&](std::string_view text) {
        if (auto line = trace.note(text, now))
            write_out(beat.options.line, *line);
    };
    // This note on each tick lets an armed trace run out and be written even when no more pointer
    // events come. At 4 ms a tick, 400 ms holds about 100 of them, below the limit of 200. It
    // stands before the window check so that it works without a window.
    note("b");
    QQuickWindow* window = beat.window.data();
    ui::AppBridge* bridge = bridge_of(window);
    if (!window || !bridge)
        return;

    // Sizes are compared in physical pixels: a width of 1280 at a ratio of 1.5 is logged as 1920.
    // A change of ratio alone therefore also gives a line.
    const qreal dpr = window->devicePixelRatio();
    const auto w = static_cast<uint32_t>(std::lround(window->width() * dpr));
    const auto h = static_cast<uint32_t>(std::lround(window->height() * dpr));
    if (w != beat.seen_width || h != beat.seen_height) {
        beat.seen_width = w;
        beat.seen_height = h;
        if (trace.armed())
            note(fmt::format("sz {}x{}", w, h));
        else
            write_out(beat.options.line, fmt::format("[sz] t={}ms {}x{}", us / 1000, w, h));
    }

    auto& cells = shell::editor_state();
    // Until an input is recorded, the present tick stands in for one, which keeps the animation
    // going for the first 250 ms.
    if (!cells.last_input_instant)
        cells.last_input_instant = now;
    const bool wish = keep_animating_wish(bridge->presenting(), cells.mouse_button_held, cells.last_input_instant, now);
    // The bridge is written only when the wish changes, not on each 4 ms tick.
    if (wish != bridge->keep_animating()) {
        bridge->set_keep_animating(wish);
        if (!wish)
            bridge->set_frame_tick(-1);  // the animation clock is not followed while idle
    }

    if (beat.counter.frame(static_cast<float>(bridge->frame_tick()))) {
        write_out(beat.options.line, fmt::format("[ft] {}", us));
        note("F");
        if (zoom_measuring())
            append_fps_log(fmt::format("[ft] {} {}", ::getpid(), us));
    }
    // This also runs while idle, so the shown rate drops to 0 when no frames are counted.
    if (auto rate = beat.counter.report(now)) {
        bridge->set_fps_text(QString::fromStdString(fps_text(*rate)));
        write_out(beat.options.line, fps_line(us / 1000, *rate));
        append_fps_log(fmt::format("{}\t{:.1f}", us / 1000, *rate));
    }
}

void start_performance_mode(const ui::AppWindow& app_window, PerfOptions options)
{
    const Instant start = options.start;
    // Copied before options is moved into the heartbeat below; the detached threads and render
    // hooks keep their own copies.
    const LineOut out = options.line;
    std::thread([start, out] {
        platform::set_thread_name("ui-stall-watch");
        StallWatch watch;
        for (;;) {
            std::this_thread::sleep_for(5ms);
            const uint64_t beat = ui_heartbeat().load(std::memory_order_relaxed);
            if (beat == 0)
                continue;
            // This thread reads the steady clock directly, so the start instant and the heartbeat
            // must be on the same timeline for the difference to mean anything.
            if (auto line = watch.step(micros_between(start, std::chrono::steady_clock::now()), beat))
                write_out(out, *line);
        }
    }).detach();

    if (options.mem_log) {
        std::thread([start, out] {
            platform::set_thread_name("mem-log");
            for (;;) {
                std::this_thread::sleep_for(1s);
                std::ifstream in("/proc/self/status");
                std::stringstream text;
                text << in.rdbuf();
                const uint64_t ms = micros_between(start, std::chrono::steady_clock::now()) / 1000;
                if (auto line = memory_line(text.str(), ms))
                    write_out(out, *line);
            }
        }).detach();
    }

    QQuickWindow* window = &app_window.window();
    if (options.slow_render) {
        // The notifier runs on the render thread; the one frame in flight is kept in atomics.
        struct Shared {
            std::atomic<int64_t> began_ns{-1};
        };
        auto shared = std::make_shared<Shared>();
        // A direct connection runs the lambda on the thread that emits the signal. Queued to the
        // UI thread, it would time the event queue instead of the rendering.
        QObject::connect(
            window, &QQuickWindow::beforeRendering, window,
            [shared] { shared->began_ns.store(std::chrono::steady_clock::now().time_since_epoch().count()); },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [shared, start, out] {
                // Taking the value and leaving -1 means that an end signal without a matching
                // begin reports nothing.
                const int64_t ns = shared->began_ns.exchange(-1);
                if (ns < 0)
                    return;
                SlowRender slow;
                slow.before(Instant(std::chrono::steady_clock::duration(ns)));
                if (auto line = slow.after(std::chrono::steady_clock::now(), start))
                    write_out(out, *line);
            },
            Qt::DirectConnection);
    }

    auto beat = std::make_shared<Heartbeat>();
    beat->window = window;
    beat->options = std::move(options);
    const platform::Clock& clock = beat->options.clock ? *beat->options.clock : platform::steady_clock();
    // The first rate period starts here, so time before the timer existed does not lower the first
    // result.
    beat->counter.last_report = clock.now();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(4);
    // The lambda shares ownership of the heartbeat, which keeps it alive for as long as the
    // connection exists.
    QObject::connect(timer, &QTimer::timeout, timer, [beat] { heartbeat_tick(*beat); });
    timer->start();
}

} // namespace qm::diag
