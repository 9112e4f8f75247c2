/*
 * Measures a scope and reports it when it ran too long. The constructor takes the start time, the
 * destructor takes the end, and ui_slow_line decides whether there is a line for the sink or
 * standard error.
 */
#include "qm/shell/handler_timer.hpp"

#include <cstdio>
#include <fmt/format.h>

namespace qm::shell {

using namespace std::chrono;

std::string ui_slow_line(steady_clock::time_point reference, steady_clock::time_point start,
                         steady_clock::time_point end, const std::string& label)
{
    // Exactly 8000 µs still gives an empty line; 8001 µs is reported as 8.0ms.
    const auto dur = duration_cast<microseconds>(end - start);
    if (dur.count() <= 8000)
        return {};
    const auto t = duration_cast<milliseconds>(end - reference).count();
    return fmt::format("[ui-slow] t={}ms dur={:.1f}ms {}", t, static_cast<double>(dur.count()) / 1000.0, label);
}

HandlerTimer::HandlerTimer(std::string label, steady_clock::time_point reference,
                           const qm::platform::Clock& clock, Sink sink)
    : label_(std::move(label)), reference_(reference), start_(clock.now()), clock_(clock), sink_(std::move(sink))
{
    if (qm::ui::turn_time() == qm::ui::TurnTime::thread_cpu)
        cpu_.emplace();
}

HandlerTimer::~HandlerTimer()
{
    const auto end = clock_.now();
    // In CPU mode the start is counted back from the end, so the duration is CPU time while t
    // stays on the clock: 12.3 ms of CPU ending 1500 ms after the reference gives "t=1500ms
    // dur=12.3ms".
    const auto start = cpu_ ? end - duration_cast<steady_clock::duration>(cpu_->elapsed()) : start_;
    std::string line = ui_slow_line(reference_, start, end, label_);
    if (line.empty())
        return;
    if (sink_) {
        sink_(line);
    } else {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

} // namespace qm::shell
