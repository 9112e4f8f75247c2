#include "qm/app/roles.hpp"

#include "qm/platform/config.hpp"
#include "qm/thumbs/worker.hpp"

#include <cstdio>
#include <vector>

namespace qm::app {

std::optional<int> run_worker_role(std::span<const std::string> args)
{
    if (args.size() < 2)
        return std::nullopt;
    const std::string& role = args[1];
    if (role != "--buf-worker" && role != "--thumb-worker")
        return std::nullopt;
    std::vector<std::string> worker_args(args.begin() + 2, args.end());
    if (role == "--thumb-worker")
        return qm::thumbs::thumb_worker_main(worker_args, qm::platform::config());
    // The buffer worker lands with the page buffer; until then the role says so.
    std::fprintf(stderr, "quillmere: the %s role is not part of this build yet\n", role.c_str() + 2);
    return 2;
}

} // namespace qm::app
