// Signals that ask the program to end become bytes on a pipe the UI thread reads.
#include "qm/platform/end_request.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(EndRequest, EachOfTheThreeSignalsIsReadOnceFromThePipe)
{
    // As a launch leaves them, whatever ran this test did with them.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
    const auto fd = qm::platform::catch_end_requests();
    ASSERT_TRUE(fd) << fd.error();
    EXPECT_EQ(qm::platform::catch_end_requests().value_or(-1), *fd) << "a second call gives the same end";
    EXPECT_EQ(qm::platform::take_end_request(*fd), 0) << "nothing asked yet";
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(std::raise(sig), 0);  // caught: the test goes on
        EXPECT_EQ(qm::platform::take_end_request(*fd), sig);
        EXPECT_EQ(qm::platform::take_end_request(*fd), 0);
    }
}

// A signal ignored at launch (SIGHUP under nohup) stays ignored, and a second
// request ends the process at once; in a child, as the catching is once per
// process.
TEST(EndRequest, ASignalIgnoredAtLaunchStaysIgnoredAndASecondRequestEndsAtOnce)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGTERM, SIG_DFL);
        const auto fd = qm::platform::catch_end_requests();
        if (!fd)
            ::_exit(2);
        std::raise(SIGHUP);
        if (qm::platform::take_end_request(*fd) != 0)
            ::_exit(3);
        std::raise(SIGTERM);
        if (qm::platform::take_end_request(*fd) != SIGTERM)
            ::_exit(4);
        std::raise(SIGTERM);
        ::_exit(5);  // not reached: the second request ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace

namespace {

// The first request also sets the flag that long work on the UI thread looks
// at, from the handler itself, before the pipe is read.
TEST(EndRequest, TheFirstRequestSetsTheFlagAtOnce)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        const auto fd = qm::platform::catch_end_requests();
        if (!fd)
            ::_exit(2);
        const volatile std::sig_atomic_t* flag = qm::platform::end_request_flag();
        if (!flag || *flag != 0)
            ::_exit(3);
        std::raise(SIGTERM);
        if (*flag != SIGTERM)
            ::_exit(4);
        ::_exit(qm::platform::take_end_request(*fd) == SIGTERM ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
