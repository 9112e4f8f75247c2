/*
 * Checks who gets a lock file when two processes want it, and what claiming does with its mode and
 * with a symbolic link. A forked child acts as the rival: it claims first, reports through a pipe
 * and then sleeps until killed, which gives the parent's attempts a fixed order.
 */
#include "qm/platform/document_lock.hpp"

#include "test_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm::platform;

TEST(DocumentLock, ASecondProcessGetsNoneUntilTheHolderIsKilled)
{
    const auto dir = qm::platform::testing_support::fresh_dir();
    const auto file = dir / "locks" / "0123456789abcdef.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = claim_lock(file);
        const char c = lock ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(ready[1], &c, 1);
        // The child must keep the lock and never return into the test runner.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child has tried its claim; without this wait the parent could get the lock
    // first.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');

    auto second = claim_lock(file);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), k_lock_busy);

    ::kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal. Once the child is reaped its descriptors are closed, so the next
    // claim cannot race with its end.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto third = claim_lock(file);
    ASSERT_TRUE(third.has_value()) << third.error();
    EXPECT_TRUE(third->held());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Within one process a moved-from lock releases nothing; dropping the holder frees it.
    DocumentLock moved = std::move(*third);
    EXPECT_TRUE(moved.held());
    moved = DocumentLock();
    EXPECT_TRUE(claim_lock(file).has_value());
}

TEST(DocumentLock, ALinkIsNeverFollowed)
{
    const auto dir = qm::platform::testing_support::fresh_dir();
    const auto target = dir / "elsewhere";
    const auto link = dir / "x.lock";
    std::filesystem::create_symlink(target, link);
    auto lock = claim_lock(link);
    ASSERT_FALSE(lock.has_value());
    EXPECT_NE(lock.error().find("lock "), std::string::npos);
    // The target did not exist before, so creating the lock through the link would have left a
    // file here.
    EXPECT_FALSE(std::filesystem::exists(target));
}
