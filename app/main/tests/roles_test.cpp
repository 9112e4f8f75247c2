/*
 * Checks that run_worker_role returns nullopt for an empty list, a lone program name, a worker
 * flag after the first argument, and a flag in the wrong letter case.
 */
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
    // The worker roles themselves run as processes (process tests).
}
