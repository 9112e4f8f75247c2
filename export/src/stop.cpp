#include "qm/export/stop.hpp"

#include <atomic>

namespace qm::exporter {
namespace {

// Both are read by export threads past exit.
std::atomic<bool>& stop_flag()
{
    static std::atomic<bool>& flag = *new std::atomic<bool>(false);
    return flag;
}

std::atomic<bool>& current_stop_flag()
{
    static std::atomic<bool>& flag = *new std::atomic<bool>(false);
    return flag;
}

} // namespace

void request_export_stop() { stop_flag().store(true); }

void allow_exports() { stop_flag().store(false); }

void request_current_export_stop() { current_stop_flag().store(true); }

void clear_current_export_stop() { current_stop_flag().store(false); }

bool export_stop_requested() { return stop_flag().load() || current_stop_flag().load(); }

} // namespace qm::exporter
