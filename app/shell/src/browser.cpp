/*
 * Opens a web address by running an opener program and waiting for it to end. The opener is first
 * looked up in the caller's folders, because spawn_process does not search. Each failing step
 * becomes an error text, and success means only that the opener exited with status 0, not that a
 * page was shown.
 */
#include "qm/shell/browser.hpp"

#include "qm/platform/process.hpp"
#include "qm/shell/search_path.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace qm::shell {

namespace fs = std::filesystem;

std::expected<void, std::string> open_in_browser(std::string_view url, const std::vector<fs::path>& folders)
{
    const fs::path opener = find_on_path(folders, browser_opener);
    if (opener.empty())
        return std::unexpected(fmt::format("{}: {}", browser_opener, std::strerror(ENOENT)));

    platform::SpawnOptions options;
    options.program = opener;
    options.args = {std::string(url)};
    options.stdin_mode = platform::Stdio::null;
    // The browser it starts outlives this program.
    options.die_with_parent = false;
    auto child = platform::spawn_process(options);
    if (!child)
        return std::unexpected(fmt::format("{}: {}", browser_opener, child.error()));
    // Blocks the calling thread until the opener ends. A death by signal carries no exit code, so
    // it is told apart before the code is read.
    const platform::ExitStatus status = child->wait();
    if (!status.exited())
    {
        const char* name = ::sigdescr_np(status.signal);  // strsignal is not thread-safe
        return std::unexpected(fmt::format("{} was ended by signal {} ({})", opener.string(), status.signal,
                                           name ? name : "unknown"));
    }
    if (status.code != 0)
        return std::unexpected(fmt::format("{} exited with status {}", opener.string(), status.code));
    return {};
}

} // namespace qm::shell
