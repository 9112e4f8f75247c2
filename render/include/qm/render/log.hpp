#pragma once
// Where the service's diagnostic lines go. Each call is one whole line
// (ending in "\n"); sinks are called from several threads at once.
#include <functional>
#include <string_view>

namespace qm::render {

using LogSink = std::function<void(std::string_view line)>;

// Standard error, one write per line so lines of different threads never interleave.
LogSink stderr_log_sink();

}  // namespace qm::render
