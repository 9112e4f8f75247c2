/*
 * Checks the rules for sharing a Vulkan device: picking an adapter by part of its name, reading
 * the render loop setting, and handing out queues. The QueueShare tests act as windows that open
 * and close in turn, and compare the indices and counts in both loop modes.
 */
#include "qm/renderer/vulkan_sharing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qm::renderer;

TEST(AdapterByName, FirstPresentingAdapterWhoseNameHoldsTheValue)
{
    // Entries 0 and 2 have the same name and differ only in whether they present, so a result of 2
    // proves that the flag is checked and that skipped adapters still count in the index.
    const std::vector<AdapterInfo> adapters = {
        {"llvmpipe (llvm 15.0.6, 256 bits)", false},
        {"intel(r) uhd graphics 620", true},
        {"llvmpipe (llvm 15.0.6, 256 bits)", true},
        {"amd radeon rx 6600", true},
    };
    struct Row {
        const char* wanted;
        std::optional<std::size_t> index;
    };
    // The wanted text must occur in the name as it stands. The last row adds a trailing space to a
    // full name, which no adapter contains.
    const Row rows[] = {
        {"llvmpipe", 2},       // the first one cannot present to the windows
        {"", 1},               // empty: the first that presents
        {"radeon", 3},
        {"graphics 6", 1},     // any part of the name
        {"nvidia", std::nullopt},
        {"llvmpipe (llvm 15.0.6, 256 bits) ", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wanted);
        EXPECT_EQ(adapter_by_name(adapters, row.wanted), row.index);
    }
    // With no adapters even the empty text, which matches any name, finds nothing.
    EXPECT_EQ(adapter_by_name({}, ""), std::nullopt);
}

TEST(AdapterByName, TheErrorNamesTheVariableAndTheValue)
{
    EXPECT_EQ(no_matching_adapter_error("GeForce"),
              "QM_VK_ADAPTER_NAME is set to \"GeForce\" but no matching adapter was found");
}

TEST(RenderLoop, OnlyBasicMeansOneThread)
{
    // Unset, unknown and differently cased values all mean threaded; only the exact lower-case
    // word selects basic.
    EXPECT_EQ(render_loop_from(std::nullopt), RenderLoop::threaded);
    EXPECT_EQ(render_loop_from("threaded"), RenderLoop::threaded);
    EXPECT_EQ(render_loop_from("windows"), RenderLoop::threaded);
    EXPECT_EQ(render_loop_from("Basic"), RenderLoop::threaded);
    EXPECT_EQ(render_loop_from("basic"), RenderLoop::basic);
}

// What each window opened in turn gets on a shared device whose family offers
// `count` queues: a queue index, or none (a device of its own).
TEST(QueueShare, EachRenderThreadGetsAQueueOfItsOwn)
{
    struct Row {
        uint32_t count;
        RenderLoop loop;
        uint32_t created;
        std::vector<std::optional<uint32_t>> windows;
    };
    // In threaded mode the queues to create are the count held between 1 and max_shared_queues, so
    // 0 becomes 1 and 16 becomes the maximum. Once the indices run out, each further window gets
    // none.
    const Row rows[] = {
        {1, RenderLoop::threaded, 1, {0, std::nullopt, std::nullopt}},
        {2, RenderLoop::threaded, 2, {0, 1, std::nullopt}},
        {16, RenderLoop::threaded, max_shared_queues, {0, 1, 2}},
        {0, RenderLoop::threaded, 1, {0, std::nullopt}},
        // One thread submits for all: they share the one queue.
        {1, RenderLoop::basic, 1, {0, 0, 0}},
        {4, RenderLoop::basic, 1, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.count << (row.loop == RenderLoop::basic ? " basic" : " threaded"));
        QueueShare share(row.count, row.loop);
        EXPECT_EQ(share.queues_to_create(), row.created);
        std::vector<std::optional<uint32_t>> got;
        // Nothing is given back between the calls, so threaded indices must come out in rising
        // order.
        for (std::size_t i = 0; i < row.windows.size(); ++i)
            got.push_back(share.take());
        EXPECT_EQ(got, row.windows);
    }
}

TEST(QueueShare, AQueueGivenBackGoesToTheNextWindow)
{
    QueueShare threaded(2, RenderLoop::threaded);
    EXPECT_EQ(threaded.take(), 0u);
    EXPECT_EQ(threaded.take(), 1u);
    EXPECT_EQ(threaded.take(), std::nullopt);
    // Queue 1 stays held while 0 is freed, so the next take must return 0 and the one after it
    // nothing.
    threaded.give_back(0);
    threaded.give_back(0);  // twice: nothing more
    EXPECT_EQ(threaded.holders(), 1u);
    EXPECT_EQ(threaded.take(), 0u);
    EXPECT_EQ(threaded.take(), std::nullopt);

    // Two windows hold the same queue 0, so the first give_back only lowers the count to 1; the
    // second frees the queue.
    QueueShare basic(1, RenderLoop::basic);
    EXPECT_EQ(basic.take(), 0u);
    EXPECT_EQ(basic.take(), 0u);
    basic.give_back(0);
    EXPECT_EQ(basic.holders(), 1u);
    basic.give_back(0);
    EXPECT_EQ(basic.holders(), 0u);
    // The queue is already free, so the extra call is ignored and the count stays at 0.
    basic.give_back(0);
    EXPECT_EQ(basic.holders(), 0u);
}

TEST(QueueShare, TheOwnDeviceLineSaysWhy)
{
    // One queue is written in the singular; the second check, with three, expects the plural.
    EXPECT_EQ(own_device_line("presenter", 0, 1),
              "The presenter window gets a Vulkan device of its own: queue family 0 of the shared device has 1 "
              "queue, each already submitted to by another window's render thread");
    EXPECT_NE(own_device_line("main", 2, 3).find("queue family 2 of the shared device has 3 queues, each"),
              std::string::npos);
}

} // namespace
