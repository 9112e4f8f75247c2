#pragma once
// UI-thread turns that the markup's own models schedule (the page strip makes
// its new cards in turns of their own): each is measured and handed to a sink
// the application installs, which reports the slow ones like its handlers.
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string_view>

namespace qm::ui {

using SlowTurnSink = std::function<void(std::string_view label, std::chrono::nanoseconds took)>;

// Replaces the sink (an empty one drops every report). UI thread only.
void set_slow_turn_sink(SlowTurnSink sink);
void report_turn(std::string_view label, std::chrono::nanoseconds took);

// What a turn's duration counts: wall time, or the measuring thread's own CPU
// time. Chosen once at start; a test on a loaded machine counts CPU time, so
// that time the thread spends preempted is not taken for its own work.
// (Inline: the shell's handler timer uses it without the bridge's library.)
enum class TurnTime { wall, thread_cpu };
inline std::atomic<TurnTime> chosen_turn_time{TurnTime::wall};
inline void set_turn_time(TurnTime kind) { chosen_turn_time.store(kind, std::memory_order_relaxed); }
inline TurnTime turn_time() { return chosen_turn_time.load(std::memory_order_relaxed); }
// A monotonic reading of that kind of time for the calling thread.
inline std::chrono::nanoseconds turn_time_now(TurnTime kind)
{
    timespec ts{};
    clock_gettime(kind == TurnTime::thread_cpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Measures one turn in the time chosen at start.
class TurnStopwatch {
public:
    TurnStopwatch() : m_kind(turn_time()), m_start(turn_time_now(m_kind)) {}
    std::chrono::nanoseconds elapsed() const { return turn_time_now(m_kind) - m_start; }

private:
    TurnTime m_kind;
    std::chrono::nanoseconds m_start;
};

} // namespace qm::ui
