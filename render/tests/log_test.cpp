/*
 * Points standard error at a pipe, sends one line through the sink and checks that the same bytes
 * come out.
 */
#include "qm/render/log.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace qm::render;

TEST(LogSink, StandardErrorSinkWritesTheLineUnchanged) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(fds[1], STDERR_FILENO);
    // Standard error is put back before the checks, so their failure messages do not land in the
    // pipe.
    stderr_log_sink()("[render] doc opened: 3 pages in 12 ms\n");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    char buf[256];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "[render] doc opened: 3 pages in 12 ms\n");
}
