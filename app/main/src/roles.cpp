/*
 * Picks a worker's main by the first argument and returns its exit code, or nullopt when the
 * process should start normally.
 */
#include "qm/app/roles.hpp"

#include "qm/buf/worker.hpp"
#include "qm/platform/config.hpp"
#include "qm/thumbs/worker.hpp"

#include <vector>

namespace qm::app {

std::optional<int> run_worker_role(std::span<const std::string> args)
{
    if (args.size() < 2)
        return std::nullopt;
    const std::string& role = args[1];
    if (role != "--buf-worker" && role != "--thumb-worker")
        return std::nullopt;
    // Drops program name and role; with exactly two arguments the list is empty.
    std::vector<std::string> worker_args(args.begin() + 2, args.end());
    if (role == "--thumb-worker")
        return qm::thumbs::thumb_worker_main(worker_args, qm::platform::config());
    return qm::buf::buf_worker_main(worker_args, qm::platform::config());
}

} // namespace qm::app
