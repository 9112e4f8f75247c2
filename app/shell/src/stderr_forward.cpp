#include "qm/shell/stderr_forward.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "qm/platform/thread_name.hpp"

namespace qm::shell {
namespace {

std::atomic<bool> g_running{false};
std::mutex g_mutex;
std::condition_variable g_ended;
int g_previous = -1;  // the original standard error while forwarding (under g_mutex)

// No fflush here: stderr is unbuffered, and a writer blocked on the full pipe
// holds the stream's lock, which would never come free while the forwarder
// waits for it.
void restore_stderr(int previous)
{
    ::dup2(previous, STDERR_FILENO);
}

enum class CopyResult { written, stalled, failed };

// Copies all bytes to `fd`, waiting at most `wait_ms` each time it takes none.
CopyResult copy_out(int fd, const char* data, size_t size, int wait_ms)
{
    size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, wait_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (p.revents & POLLNVAL))
            return CopyResult::failed;
        if (ready == 0)
            return CopyResult::stalled;
        // A pipe that polls writable takes PIPE_BUF bytes without blocking.
        size_t piece = std::min(size - done, static_cast<size_t>(PIPE_BUF));
        ssize_t n = ::write(fd, data + done, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return CopyResult::failed;
        done += static_cast<size_t>(n);
    }
    return CopyResult::written;
}

void stderr_forwarder(int read_end, int previous, int stall_limit_ms)
{
    qm::platform::set_thread_name("stderr-fwd");
    std::vector<char> buffer(stderr_block_size, 0);
    // While the real standard error takes nothing, the pipe is still drained
    // (and the output dropped) so that writers never stall on it.
    bool stalled = false;
    for (;;) {
        ssize_t got = ::read(read_end, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        CopyResult r = copy_out(previous, buffer.data(), static_cast<size_t>(got),
                                stalled ? 0 : std::max(0, stall_limit_ms));
        if (r == CopyResult::failed)
            break;
        stalled = r == CopyResult::stalled;
    }
    // Nobody reads the pipe from here on: give fd 2 back to the real standard error.
    std::lock_guard lock(g_mutex);
    restore_stderr(previous);
    ::close(read_end);
    ::close(previous);
    g_previous = -1;
    g_running.store(false);
    g_ended.notify_all();
}

} // namespace

bool stderr_forwarder_running() { return g_running.load(); }

void finish_stderr_forwarding(int max_wait_ms)
{
    std::unique_lock lock(g_mutex);
    if (g_previous < 0)
        return;
    // Closing our write end lets the forwarder see the end of the pipe.
    restore_stderr(g_previous);
    g_ended.wait_for(lock, std::chrono::milliseconds(max_wait_ms), [] { return !g_running.load(); });
}

StderrForwarding start_stderr_forwarding(bool direct, int stall_limit_ms)
{
    if (direct)
        return StderrForwarding::direct;
    if (::fcntl(STDERR_FILENO, F_GETFD) < 0)
        return StderrForwarding::no_stderr;
    int previous = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (previous < 0)
        return StderrForwarding::failed;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::close(previous);
        return StderrForwarding::failed;
    }
    // 4 MiB is a wish: unprivileged processes are capped by /proc/sys/fs/pipe-max-size.
    if (::fcntl(fds[1], F_SETPIPE_SZ, stderr_pipe_size) < 0)
        ::fcntl(fds[1], F_SETPIPE_SZ, 1024 * 1024);
    std::fflush(stderr);
    if (::dup2(fds[1], STDERR_FILENO) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(previous);
        return StderrForwarding::failed;
    }
    ::close(fds[1]);
    {
        std::lock_guard lock(g_mutex);
        g_previous = previous;
    }
    g_running.store(true);
    try {
        std::thread(stderr_forwarder, fds[0], previous, stall_limit_ms).detach();
    } catch (...) {
        std::lock_guard lock(g_mutex);
        g_previous = -1;
        g_running.store(false);
        restore_stderr(previous);
        ::close(fds[0]);
        ::close(previous);
        return StderrForwarding::failed;
    }
    return StderrForwarding::started;
}

} // namespace qm::shell
