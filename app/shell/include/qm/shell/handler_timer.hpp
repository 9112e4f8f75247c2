#pragma once
// Timing scope of UI handlers: a handler that runs longer than 8 ms leaves a
// "[ui-slow]" line on standard error.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "qm/platform/clock.hpp"
#include "qm/ui/slow_turns.hpp"

namespace qm::shell {

// The duration counts the time chosen at start (qm::ui::turn_time()): wall
// time from `clock`, or the UI thread's CPU time.
class HandlerTimer {
public:
    using Sink = std::function<void(const std::string&)>;
    // `reference` is the start-up instant the handler captured.
    HandlerTimer(std::string label, std::chrono::steady_clock::time_point reference,
                 const qm::platform::Clock& clock = qm::platform::steady_clock(), Sink sink = {});
    ~HandlerTimer();
    HandlerTimer(const HandlerTimer&) = delete;
    HandlerTimer& operator=(const HandlerTimer&) = delete;

private:
    std::string label_;
    std::chrono::steady_clock::time_point reference_;
    std::chrono::steady_clock::time_point start_;
    const qm::platform::Clock& clock_;
    Sink sink_;
    std::optional<qm::ui::TurnStopwatch> cpu_;  // set when CPU time is counted
};

// "[ui-slow] t={}ms dur={:.1}ms {}", or nothing when the scope took 8 ms or less.
std::string ui_slow_line(std::chrono::steady_clock::time_point reference,
                         std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end, const std::string& label);

} // namespace qm::shell
