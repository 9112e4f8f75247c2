#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "qm/shell/stderr_forward.hpp"

using namespace qm::shell;

namespace {

// Runs `body` in a child whose standard error is a pipe to us; returns what
// arrived there and the child's exit status.
template <typename F>
std::pair<std::string, int> run_child(F body)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        ::_exit(body());
    }
    ::close(fds[1]);
    std::string got;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {got, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string pattern(size_t n)
{
    std::string s;
    s.reserve(n);
    for (size_t i = 0; s.size() < n; ++i)
        s += std::to_string(i) + ",";
    s.resize(n);
    return s;
}

// Writes all of `text` to standard error with plain write(2); false when a write fails.
bool write_stderr(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Waits until the forwarder has copied everything and ended on end-of-pipe.
void close_stderr_and_wait()
{
    ::close(STDERR_FILENO);
    while (stderr_forwarder_running())
        std::this_thread::yield();
}

} // namespace

TEST(StderrForwarding, LargeWriteArrivesCompleteAndInOrder)
{
    const std::string big = pattern(300 * 1024);
    auto [got, code] = run_child([&] {
        if (start_stderr_forwarding(false) != StderrForwarding::started)
            return 3;
        if (!stderr_forwarder_running())
            return 4;
        if (!write_stderr(big))
            return 5;
        close_stderr_and_wait();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
}

TEST(StderrForwarding, DirectLeavesStandardErrorAlone)
{
    auto [got, code] = run_child([] {
        struct stat before{}, after{};
        ::fstat(STDERR_FILENO, &before);
        if (start_stderr_forwarding(true) != StderrForwarding::direct)
            return 3;
        ::fstat(STDERR_FILENO, &after);
        if (stderr_forwarder_running() || before.st_ino != after.st_ino)
            return 4;
        ::write(STDERR_FILENO, "direct\n", 7);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got, "direct\n");
}

TEST(StderrForwarding, NoStandardErrorNoForwarder)
{
    auto [got, code] = run_child([] {
        ::close(STDERR_FILENO);
        if (start_stderr_forwarding(false) != StderrForwarding::no_stderr)
            return 3;
        return stderr_forwarder_running() ? 4 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got, "");
}

TEST(StderrForwarding, ADeadReaderGivesStandardErrorBack)
{
    // The real standard error goes away: the forwarder's write fails, it ends,
    // and fd 2 is the original again, so writers get an error instead of filling
    // a pipe nobody reads.
    auto [got, code] = run_child([] {
        int keep[2];
        if (::pipe(keep) != 0)
            return 2;
        ::dup2(keep[1], STDERR_FILENO);  // the "real" stderr, whose reader we close
        ::close(keep[1]);
        if (start_stderr_forwarding(false) != StderrForwarding::started)
            return 3;
        ::close(keep[0]);
        ::signal(SIGPIPE, SIG_IGN);
        ::write(STDERR_FILENO, "lost\n", 5);
        while (stderr_forwarder_running())
            std::this_thread::yield();
        struct stat st{};
        if (::fstat(STDERR_FILENO, &st) != 0)
            return 4;
        // fd 2 is the original pipe again: writing to it now fails with EPIPE.
        ssize_t n = ::write(STDERR_FILENO, "x", 1);
        return (n < 0 && errno == EPIPE) ? 0 : 5;
    });
    EXPECT_EQ(code, 0);
}

TEST(StderrForwarding, FinishCopiesWhatIsLeftAndRestores)
{
    auto [got, code] = run_child([] {
        if (start_stderr_forwarding(false) != StderrForwarding::started)
            return 3;
        const std::string tail = pattern(100 * 1024) + "\nlast line\n";
        if (::write(STDERR_FILENO, tail.data(), tail.size()) != static_cast<ssize_t>(tail.size()))
            return 4;
        finish_stderr_forwarding(60000);
        if (stderr_forwarder_running())
            return 5;
        ::write(STDERR_FILENO, "direct\n", 7);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got, pattern(100 * 1024) + "\nlast line\ndirect\n");
}

TEST(StderrForwarding, ABurstLargerThanThePipeIsNotDropped)
{
    // More than any pipe buffer holds, written in one go while the forwarder
    // is healthy: every byte is taken and arrives, none is refused.
    const std::string big = pattern(9 * 1024 * 1024);
    auto [got, code] = run_child([&] {
        if (start_stderr_forwarding(false) != StderrForwarding::started)
            return 3;
        if (!write_stderr(big))
            return 5;
        close_stderr_and_wait();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
}

TEST(StderrForwarding, AStuckRealStandardErrorDoesNotStallWriters)
{
    // The real standard error is a pipe that stays open but is never read:
    // once the forwarder gives up waiting on it, writers go on.
    auto [got, code] = run_child([] {
        int keep[2];
        if (::pipe(keep) != 0)
            return 2;
        ::dup2(keep[1], STDERR_FILENO);
        ::close(keep[1]);
        if (start_stderr_forwarding(false, /*stall_limit_ms=*/0) != StderrForwarding::started)
            return 3;
        const std::string block = pattern(1024 * 1024);
        for (int i = 0; i < 12; ++i)
            if (!write_stderr(block))
                return 5;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got, "");
}

TEST(StderrForwarding, AWriterBlockedOnAFullPipeIsReleasedWhenTheRealStandardErrorDies)
{
    // A writer waits inside fprintf (holding the stream's lock) while the pipe
    // is full; then the real standard error goes away. The forwarder must give
    // fd 2 back without needing that lock, and the writer must come free.
    auto [got, code] = run_child([] {
        ::signal(SIGPIPE, SIG_IGN);
        ::alarm(20);  // a hang ends the child instead of the test run
        int keep[2];
        if (::pipe(keep) != 0)
            return 2;
        ::dup2(keep[1], STDERR_FILENO);
        ::close(keep[1]);
        if (start_stderr_forwarding(false, /*stall_limit_ms=*/600000) != StderrForwarding::started)
            return 3;
        const int capacity = ::fcntl(STDERR_FILENO, F_GETPIPE_SZ);
        const std::string big = pattern(static_cast<size_t>(capacity) * 4);
        std::thread writer([&] { std::fprintf(stderr, "%s", big.c_str()); });
        for (;;) {  // until the forwarding pipe is full
            int queued = 0;
            ::ioctl(STDERR_FILENO, FIONREAD, &queued);
            if (queued >= capacity)
                break;
            std::this_thread::yield();
        }
        ::close(keep[0]);  // the real standard error dies
        writer.join();
        while (stderr_forwarder_running())
            std::this_thread::yield();
        return 0;
    });
    EXPECT_EQ(code, 0);
}
