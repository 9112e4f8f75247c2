#pragma once
// One executable, two roles: a render worker when the first argument names one,
// otherwise the application.
#include <optional>
#include <span>
#include <string>

namespace qm::app {

// The worker's exit code when args[1] is "--buf-worker" or "--thumb-worker";
// nothing for the application role. The words mean nothing anywhere else.
std::optional<int> run_worker_role(std::span<const std::string> args);

} // namespace qm::app
