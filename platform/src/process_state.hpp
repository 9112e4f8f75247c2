#pragma once
// What a ChildProcess holds; shared by the spawning and the waiting code.
#include "qm/platform/process.hpp"

#include <mutex>
#include <optional>

namespace qm::platform {

struct ChildProcess::State {
    pid_t pid = -1;
    UniqueFd pidfd;
    UniqueFd in, out, err;
    std::mutex mutex; // guards the reaping and `status`
    std::optional<ExitStatus> status;
};

} // namespace qm::platform
