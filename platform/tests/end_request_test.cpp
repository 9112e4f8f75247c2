// Signals that ask the program to end become bytes on a pipe the UI thread reads.
#include "qm/platform/end_request.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(EndRequest, EachOfTheThreeSignalsIsReadOnceFromThePipe)
{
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
    std::raise(SIGTERM);
    std::raise(SIGINT);
    EXPECT_EQ(qm::platform::take_end_request(*fd), SIGINT) << "requests waiting together read as one";
}

} // namespace
