/*
 * Checks the message channel between render threads: order of delivery, how an empty channel
 * differs from a closed one, and what ends it. Senders can be copied and the channel closes when
 * the last one is reset, yet queued messages are still delivered first; shutdown from one sender
 * closes it at once and drops them.
 */
#include "qm/render/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qm::render;
using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderFromOneSender) {
    auto [tx, rx] = make_channel<int>();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(tx.send(i));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.receive().value(), i);
}

TEST(Channel, TryReceiveOnEmptyIsEmptyNotClosed) {
    auto [tx, rx] = make_channel<int>();
    auto r = rx.try_receive();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), RecvError::empty);
    auto t = rx.receive_for(0ms);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), RecvError::empty);
}

TEST(Channel, ClosesWithTheLastSenderAfterDraining) {
    auto [tx, rx] = make_channel<int>();
    auto copy = tx;
    tx.send(1);
    tx.reset();
    EXPECT_EQ(rx.try_receive().value(), 1);
    EXPECT_EQ(rx.try_receive().error(), RecvError::empty);  // one copy still alive
    copy.send(2);
    copy.reset();
    EXPECT_EQ(rx.receive().value(), 2);  // queued messages outlive the senders
    EXPECT_EQ(rx.receive().error(), RecvError::closed);
    EXPECT_EQ(rx.try_receive().error(), RecvError::closed);
    // The hour is never waited out: a closed channel answers at once, and a regression would show
    // as a hang.
    EXPECT_EQ(rx.receive_for(1h).error(), RecvError::closed);
}

TEST(Channel, BlockingReceiveWakesWhenLastSenderGoes) {
    auto [tx, rx] = make_channel<int>();
    // The move leaves the thread with the only live sender, so its reset alone must end the
    // receive below, whichever of the two runs first.
    std::thread t([s = std::move(tx)]() mutable { s.reset(); });
    EXPECT_EQ(rx.receive().error(), RecvError::closed);
    t.join();
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<int>();
    rx.reset();
    EXPECT_FALSE(tx.send(1));
}

TEST(Channel, ShutdownDropsQueuedAndClosesForEveryone) {
    auto [tx, rx] = make_channel<int>();
    auto other = tx;
    tx.send(1);
    other.shutdown();
    EXPECT_EQ(rx.receive().error(), RecvError::closed);
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, ManySendersAllArrive) {
    auto [tx, rx] = make_channel<int>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([s = tx, t] {
            for (int i = 0; i < 100; ++i) s.send(t * 1000 + i);
        });
    }
    // The original sender must go too, or the receive loop below would never see the channel
    // close.
    tx.reset();
    std::vector<int> last(4, -1);
    int count = 0;
    while (auto v = rx.receive()) {
        // Values carry their origin: 2037 is message 37 of sender 2. Starting last at -1 lets
        // message 0 pass the greater-than check.
        int sender = *v / 1000, i = *v % 1000;
        EXPECT_GT(i, last[sender]);  // per-sender order holds
        last[sender] = i;
        ++count;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, 400);
}

TEST(Channel, ReceiveForReturnsAValueSentMeanwhile) {
    auto [tx, rx] = make_channel<int>();
    std::thread t([s = tx] { s.send(7); });
    EXPECT_EQ(rx.receive_for(1h).value(), 7);
    t.join();
}
