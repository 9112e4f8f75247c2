// Performance mode's rules, on a manual clock, and one heartbeat on the real window.
#include "qm/diag/perf.hpp"

#include "ui_support.hpp"

#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using qm::diag::Instant;

namespace {
const Instant t0(10s);
}

// A wish for frames comes from any one of three sources: presenting, a held button, or input less
// than 250 ms old.
TEST(Perf, KeepAnimatingWish)
{
    struct Case {
        bool presenting, held;
        std::optional<std::chrono::milliseconds> input_ago;
        bool wish;
    };
    // The third row has a held button with input 5 s ago, so holding wins over age. The limit
    // itself is outside the window: 249 ms still asks for frames, 250 ms does not.
    const Case cases[] = {
        {false, false, std::nullopt, false}, {true, false, std::nullopt, true}, {false, true, 5s, true},
        {false, false, 249ms, true},         {false, false, 250ms, false},      {false, false, 0ms, true},
    };
    for (const auto& c : cases) {
        std::optional<Instant> last;
        if (c.input_ago)
            last = t0 - *c.input_ago;
        EXPECT_EQ(qm::diag::keep_animating_wish(c.presenting, c.held, last, t0), c.wish)
            << c.presenting << c.held << (c.input_ago ? c.input_ago->count() : -1);
    }
}

TEST(Perf, FramesAndTheRateReport)
{
    // A tick counts as a frame when it is not negative and differs from the tick before it. The -1
    // steps do not count but are remembered, which is why the 5 after them counts again although 5
    // was the last real tick.
    qm::diag::FrameCounter counter;
    counter.last_report = t0;
    struct Step {
        float tick;
        bool frame;
    };
    const Step steps[] = {{5, true}, {5, false}, {-1, false}, {-1, false}, {5, true}, {21, true}, {37, true}};
    for (const auto& s : steps)
        EXPECT_EQ(counter.frame(s.tick), s.frame) << s.tick;
    // A report asked for before a full second has passed gives nothing and keeps the count, so the
    // next report still sees all four frames. That report then starts a new interval, and t0 + 3s
    // measures an empty second.
    EXPECT_FALSE(counter.report(t0 + 999ms));
    const auto rate = counter.report(t0 + 2s);
    ASSERT_TRUE(rate);
    EXPECT_DOUBLE_EQ(*rate, 2.0);  // four frames in two seconds
    EXPECT_EQ(qm::diag::fps_text(*rate), "FPS 2");
    // The log line keeps one decimal, so 59.96 rounds up to 60.0.
    EXPECT_EQ(qm::diag::fps_line(2400, 59.96), "[fps@2400ms] 60.0");
    // No frames for a second: 0.0.
    EXPECT_EQ(counter.report(t0 + 3s), 0.0);
    EXPECT_EQ(qm::diag::fps_text(0.0), "FPS 0");
}

TEST(Perf, PointerTraceFlushesAfter400MsOr200Entries)
{
    qm::diag::PointerTrace trace;
    EXPECT_FALSE(trace.note("b", t0));  // disarmed: nothing
    // Arming sets the zero point of the offsets. They are printed in milliseconds with one
    // decimal, so 12500 us after it becomes 12.5.
    trace.arm(t0);
    EXPECT_FALSE(trace.note("b", t0));
    EXPECT_FALSE(trace.note("MouseMove", t0 + 12500us));
    EXPECT_FALSE(trace.note("F", t0 + 399ms));
    // Flushing is driven by the next note, not by a timer: the note at exactly 400 ms returns the
    // line, is left out of it, and disarms the trace.
    const auto line = trace.note("b", t0 + 400ms);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "[ptrace] 0.0:b | 12.5:MouseMove | 399.0:F");
    EXPECT_FALSE(trace.armed());

    trace.arm(t0);
    // The 200 notes all sit at 1 ms, so the time limit cannot be what flushes here. The 201st note
    // does it through the entry count.
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(trace.note("b", t0 + 1ms));
    const auto full = trace.note("x", t0 + 2ms);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->find(":x"), std::string::npos);  // the note that flushes is not kept

    // A flush with nothing collected still returns a line, just the bare prefix, instead of no
    // value.
    trace.arm(t0);
    EXPECT_EQ(trace.note("late", t0 + 1s), "[ptrace] ");
}

TEST(Perf, StallIsReportedOnceWhenItEnds)
{
    // Each step takes the current time and the last heartbeat, both in microseconds. The lag must
    // exceed 45 ms: 55000 - 10000 is exactly 45000 and passes, one microsecond more starts a
    // stall.
    qm::diag::StallWatch watch;
    // Heartbeat at 10 ms; the UI thread then blocks for 100 ms.
    EXPECT_FALSE(watch.step(12'000, 10'000));
    EXPECT_FALSE(watch.step(55'000, 10'000));  // 45 ms behind: not yet
    EXPECT_FALSE(watch.step(55'001, 10'000));  // a stall begins
    EXPECT_FALSE(watch.step(90'000, 10'000));
    // The line comes once the heartbeat moves again. Its length runs from heartbeat to heartbeat,
    // 110 - 10 = 100 ms, not up to the current time, which would give 101, and t is the last
    // heartbeat before the block.
    const auto line = watch.step(111'000, 110'000);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "[stall] t=10ms dur=100ms");
    EXPECT_FALSE(watch.step(115'000, 114'000));
}

TEST(Perf, SlowRenderAbove12Ms)
{
    struct Case {
        std::chrono::microseconds dur;
        std::optional<std::string> line;
    };
    // Exactly 12 ms is not slow. The printed t is the end of the render counted from the start
    // instant: 1 s + 12.5 ms is shown as 1012.
    const Case cases[] = {
        {12000us, std::nullopt},
        {12500us, std::string("[slow-render] t=1012ms dur=12.5ms")},
        {3ms, std::nullopt},
    };
    for (const auto& c : cases) {
        qm::diag::SlowRender slow;
        slow.before(t0 + 1s);
        EXPECT_EQ(slow.after(t0 + 1s + c.dur, t0), c.line) << c.dur.count();
        EXPECT_FALSE(slow.after(t0 + 2s, t0));  // only once per begun frame
    }
}

TEST(Perf, MemoryLineFromProcStatus)
{
    // Figures are kB divided by 1024: ws is VmRSS, 204800 / 1024 = 200, and priv adds RssAnon and
    // VmSwap, 100 + 2 = 102. Without these fields there is no line.
    const std::string status = "Name:\tquillmere\nVmRSS:\t  204800 kB\nRssAnon:\t  102400 kB\nVmSwap:\t    2048 kB\n";
    EXPECT_EQ(qm::diag::memory_line(status, 1500), "[mem@1500ms] ws=200 priv=102 MB");
    EXPECT_FALSE(qm::diag::memory_line("Name:\tx\n", 0));
}

TEST(Perf, HeartbeatOnTheWindow)
{
    const auto& w = qm::diag::test::window();
    auto& bridge = w.bridge();
    qm::platform::ManualClock clock(t0);
    std::vector<std::string> lines;
    qm::diag::Heartbeat beat;
    beat.window = &w.window();
    // Starting one second before the clock makes the first heartbeat read 1000000 us and the first
    // lines carry 1000 ms.
    beat.options.start = t0 - 1s;
    beat.options.clock = &clock;
    beat.options.line = [&lines](const std::string& l) { lines.push_back(l); };
    beat.counter.last_report = t0;
    auto& cells = qm::shell::editor_state();
    // The editor state lives outside this case, so input or a held button left by another case
    // would change the wish for frames.
    cells.last_input_instant.reset();
    cells.mouse_button_held = false;
    bridge.set_keep_animating(true);
    bridge.set_frame_tick(7);

    qm::diag::heartbeat_tick(beat);
    EXPECT_EQ(qm::diag::ui_heartbeat().load(), 1'000'000u);
    const qreal dpr = w.window().devicePixelRatio();
    const std::string size = std::to_string(std::lround(w.window().width() * dpr)) + "x" +
                             std::to_string(std::lround(w.window().height() * dpr));
    EXPECT_EQ(lines, (std::vector<std::string>{"[sz] t=1000ms " + size, "[ft] 1000000"}));

    // 250 ms without input: no more frames wanted, the tick stops being followed.
    lines.clear();
    clock.advance(250ms);
    qm::diag::heartbeat_tick(beat);
    EXPECT_FALSE(bridge.keep_animating());
    EXPECT_EQ(bridge.frame_tick(), -1.0);
    EXPECT_TRUE(lines.empty());
    // The clock is now 1050 ms past the last report with one frame counted, the tick 7. That is 1
    // / 1.05 = 0.95 per second, printed as 1.0 and as FPS 1.
    clock.advance(800ms);
    qm::diag::heartbeat_tick(beat);
    EXPECT_EQ(lines, (std::vector<std::string>{"[fps@2050ms] 1.0"}));
    EXPECT_EQ(bridge.fps_text(), QStringLiteral("FPS 1"));
    bridge.set_keep_animating(true);
    bridge.set_fps_text(QString());
}

TEST(Perf, ABlockedUiThreadGivesOneStallLine)
{
    const auto& w = qm::diag::test::window();
    struct Sink {
        std::mutex mutex;
        std::vector<std::string> stalls;
    };
    auto sink = std::make_shared<Sink>();  // the threads outlive the case
    qm::diag::PerfOptions options;
    options.start = std::chrono::steady_clock::now();
    // The callback holds its own reference to the sink, so a line that arrives after the case has
    // ended still has somewhere to go.
    options.line = [sink](const std::string& l) {
        std::lock_guard lock(sink->mutex);
        if (l.rfind("[stall]", 0) == 0)
            sink->stalls.push_back(l);
    };
    qm::diag::start_performance_mode(w, std::move(options));
    // The lock is released on return. Holding it while events are pumped would block the callback
    // that adds the awaited line.
    auto stalls = [&sink] {
        std::lock_guard lock(sink->mutex);
        return sink->stalls.size();
    };
    // Let the heartbeat run, then block the UI thread for 100 ms.
    qm::diag::test::pump_until([] { return qm::diag::ui_heartbeat().load() > 20'000; });
    // This thread also pumps the Qt events, so sleeping here stops the heartbeat. The stall ends,
    // and is reported, only after pumping resumes below.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(qm::diag::test::pump_until([&] { return stalls() > 0; }));
    // The block is one stall of at least 100 ms (a busy machine may add others).
    std::lock_guard lock(sink->mutex);
    bool blocked = false;
    for (const auto& line : sink->stalls) {
        const auto at = line.find(" dur=");
        ASSERT_NE(at, std::string::npos) << line;
        // The marker " dur=" is five characters long, so at + 5 is the first digit, and stoi stops
        // at the unit: "100ms" gives 100.
        blocked = blocked || std::stoi(line.substr(at + 5)) >= 100;
    }
    EXPECT_TRUE(blocked);
}
