#include "qm/export/stop.hpp"

#include <atomic>

namespace qm::exporter {
namespace {

std::atomic<bool>& stop_flag()
{
    static std::atomic<bool>& flag = *new std::atomic<bool>(false);  // read by export threads past exit
    return flag;
}

} // namespace

void request_export_stop() { stop_flag().store(true); }

void allow_exports() { stop_flag().store(false); }

bool export_stop_requested() { return stop_flag().load(); }

} // namespace qm::exporter
