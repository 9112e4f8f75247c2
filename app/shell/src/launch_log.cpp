/*
 * Appends time-stamped lines to a small log file. launch_log picks the path, time and process id,
 * and append_launch_log opens and closes the file for each line, so no descriptor is kept between
 * calls. Failures are silent.
 */
#include "qm/shell/launch_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "qm/platform/clock.hpp"
#include "qm/platform/folders.hpp"
#include "qm/platform/process.hpp"

namespace qm::shell {

// With neither folder available the path is empty, which append_launch_log takes as "do not log".
std::filesystem::path launch_log_path()
{
    if (auto dir = qm::platform::data_root())
        return *dir / "launch.log";
    if (auto dir = qm::platform::temp_root())
        return *dir / "launch.log";
    return {};
}

std::string launch_log_line(int64_t unix_ms, long pid, std::string_view message)
{
    return fmt::format("{} pid={} {}\n", unix_ms < 0 ? 0 : unix_ms, pid, message);
}

void append_launch_log(const std::filesystem::path& path, std::string_view message, int64_t unix_ms,
                       long pid)
{
    if (path.empty())
        return;
    struct stat st{};
    // lstat looks at the entry itself, so a symbolic link is not removed here, and O_NOFOLLOW
    // below refuses to open it. An oversized log is deleted whole and the open starts a new one.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) > launch_log_limit)
        ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line keeps lines of concurrent writers whole.
    const std::string line = launch_log_line(unix_ms, pid, message);
    (void)qm::platform::write_all(fd, line);
    ::close(fd);
}

void launch_log(std::string_view message)
{
    try {
        append_launch_log(launch_log_path(), message, qm::platform::unix_millis_now(),
                          static_cast<long>(::getpid()));
    } catch (...) {
        // The log is best effort.
    }
}

} // namespace qm::shell
