/*
 * Checks the pool's choices: how many workers, which priority, which page next and how long pages
 * are held. Settings come from Config::from_map, so the real environment plays no part. The queue
 * tests play the rest of the program by hand: they set the count and focus atomics between calls
 * and watch the queue move from counting upwards to a fixed set. The last test adds a real gate
 * and a second thread.
 */
#include "qm/platform/config.hpp"
#include "qm/thumbs/pool.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace qm::thumbs;
using qm::platform::Config;
using qm::platform::Priority;

// Without a usable setting the result is processors - 1 held to 4 through 8; with one, the
// processor count is ignored and the range is 1 through 16.
TEST(PoolPolicy, SizeFromQmPoolNOrTheProcessorCount) {
    struct Case {
        std::optional<std::string> env;
        unsigned cpus;
        std::uint32_t workers;
    } cases[] = {
        {{}, 12, 8}, {{}, 2, 4},    {{}, 1, 4},     {{}, 0, 4},    {{}, 5, 4},        {{}, 6, 5},
        {{}, 8, 7},  {{}, 9, 8},    {"0", 12, 1},   {"40", 2, 16}, {"+3", 2, 3},      {"16", 2, 16},
        {"x", 12, 8}, {"-2", 2, 4}, {"99999999999", 2, 16}, {"", 6, 5},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> m;
        // The key is added only when the case has a value, which keeps unset apart from empty.
        if (c.env) m["QM_POOL_N"] = *c.env;
        EXPECT_EQ(thumb_pool_size(Config::from_map(m), c.cpus), c.workers)
            << c.env.value_or("(unset)") << " on " << c.cpus;
    }
}

TEST(PoolPolicy, PriorityFromQmPoolPrio) {
    struct Case {
        std::optional<std::string> env;
        Priority p;
    } cases[] = {
        {{}, Priority::idle},          {"above", Priority::above_normal}, {"normal", Priority::normal},
        {"Above", Priority::idle},     {"idle", Priority::idle},          {"", Priority::idle},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> m;
        if (c.env) m["QM_POOL_PRIO"] = *c.env;
        EXPECT_EQ(pool_priority(Config::from_map(m)), c.p) << c.env.value_or("(unset)");
    }
}

// 10 and 90 are both 40 from 50, so 90 wins; 11 is 39 away and beats it. Focus 0 and 0xFFFFFFFF
// cover the ends, where there is a neighbour on one side only.
TEST(PoolPolicy, NearestPageToTheFocusFirstTiesGoUp) {
    struct Case {
        std::set<std::uint32_t> pages;
        std::uint32_t focus;
        std::uint32_t taken;
    } cases[] = {
        {{10, 90}, 50, 90}, {{11, 90}, 50, 11}, {{50, 51}, 50, 50}, {{1, 2, 3}, 0, 1},
        {{1, 2, 3}, 0xFFFFFFFF, 3}, {{5}, 5, 5}, {{4, 6}, 5, 6},
    };
    // A copy per case, since take_nearest erases from the set.
    for (auto c : cases) {
        auto before = c.pages.size();
        EXPECT_EQ(take_nearest(c.pages, c.focus), c.taken);
        EXPECT_EQ(c.pages.size(), before - 1);
        EXPECT_FALSE(c.pages.contains(c.taken));
    }
    std::set<std::uint32_t> none;
    EXPECT_FALSE(take_nearest(none, 3));
}

TEST(PoolPolicy, QueueRunsFromPageOneUntilTheCountIsKnown) {
    std::atomic<std::uint32_t> count{0}, focus{0};
    ThumbPageQueue q(std::nullopt, count, focus);
    // No value means the number is unknown, which is not the same as 0 left.
    EXPECT_EQ(q.remaining(), std::nullopt);
    EXPECT_EQ(q.next(), 1u);
    EXPECT_EQ(q.next(), 2u);
    // Nothing tells the queue about this; it reads the atomic on its next call and then settles.
    count = 6;
    focus = 4;
    EXPECT_EQ(q.remaining(), 3u); // 3, 4, 5
    // Page 4 is the focus itself, at distance 0.
    EXPECT_EQ(q.next(), 4u);
    EXPECT_EQ(q.next(), 5u); // 3 and 5 tie: the one above
    EXPECT_EQ(q.next(), 3u);
    EXPECT_EQ(q.next(), std::nullopt);
    // The queue had run dry, yet a returned page is handed out again, even one below the first
    // page still left at settling.
    q.give_back({2});
    EXPECT_EQ(q.remaining(), 1u);
    EXPECT_EQ(q.next(), 2u);
}

TEST(PoolPolicy, QueueStartsAfterTheFirstScreen) {
    std::atomic<std::uint32_t> count{0}, focus{0};
    ThumbPageQueue q(std::nullopt, count, focus, 9);
    EXPECT_EQ(q.next(), 9u);
    count = 11;
    EXPECT_EQ(q.remaining(), 1u);  // 10
    EXPECT_EQ(q.next(), 10u);
    EXPECT_EQ(q.next(), std::nullopt);
    // Page 0 is never a worker's, whatever the first page asked for.
    ThumbPageQueue from_zero(std::nullopt, count, focus, 0);
    // The count is already 11, so this queue settles on its first call with 1 through 10, and
    // focus 0 picks 1.
    EXPECT_EQ(from_zero.next(), 1u);
    // A screen wider than the document leaves nothing to hand out.
    ThumbPageQueue beyond(std::nullopt, count, focus, 20);
    // Settling would run from 20 up to 11, which adds no page.
    EXPECT_EQ(beyond.next(), std::nullopt);
}

TEST(PoolPolicy, QueueWithAListHandsOutExactlyThosePages) {
    std::atomic<std::uint32_t> count{0}, focus{0};
    // The count stays 0 throughout: a queue with a list never looks at it. The second 7 disappears
    // in the set.
    ThumbPageQueue q(std::vector<std::uint32_t>{7, 3, 7, 12}, count, focus);
    EXPECT_EQ(q.remaining(), 3u);
    std::vector<std::uint32_t> got;
    while (auto p = q.next()) got.push_back(*p);
    // Ascending order comes from the focus at 0, not from the order of the list.
    EXPECT_EQ(got, (std::vector<std::uint32_t>{3, 7, 12}));
    // An empty list must not be taken for a missing one, which would hand out 1, 2, 3 and so on.
    ThumbPageQueue empty(std::vector<std::uint32_t>{}, count, focus);
    EXPECT_EQ(empty.next(), std::nullopt);
}

TEST(PoolPolicy, HeldPagesWaitForTheGateOrItsGuard) {
    using Clock = std::chrono::steady_clock;
    std::atomic<std::uint32_t> count{30}, focus{0};
    qm::render::ThumbPoolGate gate;

    // Closed with the guard far away: only the stop ends the wait, and no line is told.
    gate.close();
    ThumbPageQueue stopped(std::nullopt, count, focus, 10);
    stopped.hold_until(&gate, Clock::now() + std::chrono::hours(1));
    int checks = 0;
    // stop is asked once per pass, before the wait, so the third check ends it after two waits of
    // at most about 50 ms each.
    EXPECT_FALSE(stopped.wait_while_held([&] { return ++checks == 3; }));
    EXPECT_EQ(checks, 3);

    // Opened from another thread: the wait ends and the first line says so, once.
    ThumbPageQueue shown(std::nullopt, count, focus, 10);
    shown.hold_until(&gate, Clock::now() + std::chrono::hours(1));
    // With the guard an hour away only open() can end the wait, and the test must hold whether the
    // thread runs before or after the wait begins.
    std::thread opener([&] { gate.open(); });
    EXPECT_TRUE(shown.wait_while_held([] { return false; }));
    // Joined before the ASSERT below, which may return early; destroying a thread that is still
    // joinable ends the process.
    opener.join();
    const auto page = shown.next();
    // The count of 30 leaves 10 through 29, and 10 is nearest to focus 0.
    ASSERT_EQ(page, 10u);
    const std::string line = shown.first_page_line(*page);
    EXPECT_TRUE(line.starts_with("[thumb-pool] first page out: 10 after ")) << line;
    EXPECT_TRUE(line.ends_with(" ms, once the first screen was shown\n")) << line;
    EXPECT_EQ(shown.first_page_line(11), "");

    // Never opened: the guard lets the pages go.
    gate.close();
    ThumbPageQueue guarded(std::nullopt, count, focus, 10);
    // The deadline has passed by the first pass, so the guard fires without waiting on the gate.
    guarded.hold_until(&gate, Clock::now());
    EXPECT_TRUE(guarded.wait_while_held([] { return false; }));
    EXPECT_TRUE(guarded.first_page_line(10).ends_with(" ms, the first screen never opened the gate\n"));

    // No gate: nothing to wait for.
    ThumbPageQueue free_queue(std::nullopt, count, focus, 10);
    // stop would say yes, yet the result is true: without a gate the loop is not entered and stop
    // is never asked.
    EXPECT_TRUE(free_queue.wait_while_held([] { return true; }));
    // Without a gate there was no hold, so the line carries no waiting time.
    EXPECT_EQ(free_queue.first_page_line(10), "[thumb-pool] first page out: 10\n");
}
