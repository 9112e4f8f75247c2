#include "qm/export/stop.hpp"

#include <atomic>

namespace qm::exporter {
namespace {

// The export running now, as the window's stop sees it.
enum CurrentExport : int { running = 0, stop_asked = 1, publishing = 2 };

// Both are read by export threads past exit.
std::atomic<bool>& stop_flag()
{
    static std::atomic<bool>& flag = *new std::atomic<bool>(false);
    return flag;
}

// One value for the request and the publish claim, changed by exchange: a stop
// and the claim racing each other are decided once, the same for both sides.
std::atomic<int>& current_export()
{
    static std::atomic<int>& state = *new std::atomic<int>(running);
    return state;
}

} // namespace

void request_export_stop() { stop_flag().store(true); }

void allow_exports() { stop_flag().store(false); }

bool request_current_export_stop()
{
    int seen = running;
    if (current_export().compare_exchange_strong(seen, stop_asked))
        return true;
    return seen == stop_asked;
}

void clear_current_export_stop() { current_export().store(running); }

bool export_stop_requested() { return stop_flag().load() || current_export().load() == stop_asked; }

bool claim_publish()
{
    if (stop_flag().load())
        return false;
    int seen = running;
    if (current_export().compare_exchange_strong(seen, publishing))
        return true;
    return seen == publishing;
}

} // namespace qm::exporter
