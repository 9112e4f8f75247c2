/*
 * Passes a labelled duration to one process-wide sink; with no sink set, report_turn drops the
 * measurement.
 */
#include "qm/ui/slow_turns.hpp"

namespace qm::ui {

namespace {
SlowTurnSink& sink()
{
    static SlowTurnSink value;
    return value;
}
} // namespace

void set_slow_turn_sink(SlowTurnSink s) { sink() = std::move(s); }

void report_turn(std::string_view label, std::chrono::nanoseconds took)
{
    if (sink())
        sink()(label, took);
}

} // namespace qm::ui
