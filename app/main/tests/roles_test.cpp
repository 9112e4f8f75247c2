#include <gtest/gtest.h>

#include "qm/app/roles.hpp"

using qm::app::run_worker_role;

TEST(Roles, OnlyTheFirstArgumentSelectsAWorker)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(run_worker_role(V{"quillmere"}), std::nullopt);
    EXPECT_EQ(run_worker_role(V{}), std::nullopt);
    EXPECT_EQ(run_worker_role(V{"quillmere", "a.pdf", "--buf-worker"}), std::nullopt);
    EXPECT_EQ(run_worker_role(V{"quillmere", "--pdf", "--thumb-worker"}), std::nullopt);
    EXPECT_EQ(run_worker_role(V{"quillmere", "--BUF-WORKER"}), std::nullopt);
    // Not built yet: a clear error and a non-zero code.
    EXPECT_NE(run_worker_role(V{"quillmere", "--buf-worker", "x"}).value_or(0), 0);
    EXPECT_NE(run_worker_role(V{"quillmere", "--thumb-worker"}).value_or(0), 0);
}
