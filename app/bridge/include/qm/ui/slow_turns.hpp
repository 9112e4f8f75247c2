#pragma once
// UI-thread turns that the markup's own models schedule (the page strip makes
// its new cards in turns of their own): each is measured and handed to a sink
// the application installs, which reports the slow ones like its handlers.
#include <chrono>
#include <functional>
#include <string_view>

namespace qm::ui {

using SlowTurnSink = std::function<void(std::string_view label, std::chrono::nanoseconds took)>;

// Replaces the sink (an empty one drops every report). UI thread only.
void set_slow_turn_sink(SlowTurnSink sink);
void report_turn(std::string_view label, std::chrono::nanoseconds took);

} // namespace qm::ui
