/*
 * Tests the timer that reports slow handlers. It is built with a label, a reference time, a clock
 * and a line callback, and writes its line when it goes out of scope, so each test closes the
 * timer's scope before reading the lines. A manual clock makes wall time exact, while the CPU time
 * test has to do real work.
 */
#include <gtest/gtest.h>

#include "qm/shell/handler_timer.hpp"

using namespace qm::shell;
using namespace std::chrono;

// The limit is exclusive: 8000 µs writes nothing, 8001 µs writes a line although it prints as 8.0.
// The start offset of 1000 ms plus the duration gives t in whole milliseconds, so 8050 µs shows
// t=1008 with dur rounded to 8.1.
TEST(HandlerTimer, WritesOnlyAboveEightMilliseconds)
{
    struct Case { microseconds took; std::string line; };
    const Case cases[] = {
        {microseconds(12000), "[ui-slow] t=1012ms dur=12.0ms tone_hint 3"},
        {microseconds(8000), ""},
        {microseconds(8001), "[ui-slow] t=1008ms dur=8.0ms tone_hint 3"},
        {microseconds(8050), "[ui-slow] t=1008ms dur=8.1ms tone_hint 3"},
    };
    for (const auto& c : cases) {
        qm::platform::ManualClock clock;
        const auto reference = clock.now();
        clock.advance(milliseconds(1000));
        std::vector<std::string> lines;
        {
            HandlerTimer t("tone_hint 3", reference, clock, [&](const std::string& l) { lines.push_back(l); });
            clock.advance(c.took);
        }
        if (c.line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// Counting the UI thread's CPU time: a scope that only waits (the clock moves,
// the thread does nothing) writes no line, one that works past 8 ms of CPU
// time does, whatever the wall clock says.
TEST(HandlerTimer, CountsTheThreadsCpuTimeWhenToldSo)
{
    struct Case { milliseconds waited; milliseconds worked; bool line; };
    const Case cases[] = {{milliseconds(50), milliseconds(0), false}, {milliseconds(0), milliseconds(12), true}};
    // This mode applies beyond the timers made here, so wall time is restored at the end.
    qm::ui::set_turn_time(qm::ui::TurnTime::thread_cpu);
    for (const auto& c : cases) {
        qm::platform::ManualClock clock;
        const auto reference = clock.now();
        clock.advance(milliseconds(1000));
        std::vector<std::string> lines;
        {
            HandlerTimer t("tone_hint 3", reference, clock, [&](const std::string& l) { lines.push_back(l); });
            clock.advance(c.waited);
            // Spins until the thread has used the wanted CPU time; with 0 ms the loop ends at
            // once. The manual clock stands still meanwhile, hence t=1000 in the line expected
            // below.
            const qm::ui::TurnStopwatch work;
            while (work.elapsed() < c.worked) {
            }
        }
        ASSERT_EQ(lines.size(), c.line ? 1u : 0u) << c.waited.count();
        if (c.line) {
            EXPECT_EQ(lines[0].rfind("[ui-slow] t=1000ms dur=", 0), 0u) << lines[0];
            EXPECT_GE(std::stod(lines[0].substr(lines[0].find("dur=") + 4)), 12.0) << lines[0];
            EXPECT_TRUE(lines[0].ends_with("ms tone_hint 3")) << lines[0];
        }
    }
    qm::ui::set_turn_time(qm::ui::TurnTime::wall);
}
