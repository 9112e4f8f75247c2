// The presenter's render thread: one thread for every job, the newest waiting
// job replaces an older waiting one, and the thread goes with the worker.
#include "qm/platform/thread_name.hpp"
#include "qm/presenter/render_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm::presenter::NewestJobWorker;

// Counts how many copies of a job's captures are still alive.
struct Alive {
    // The struct's own pointer is one use of the token, so copies() takes it off: with no job
    // holding a capture the count is 0, with one waiting job it is 1.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    long copies() const { return token.use_count() - 1; }
};

TEST(NewestJobWorker, AJobWaitingIsReplacedByANewerOneAndDroppedUnrun)
{
    std::vector<std::string> ran;
    std::mutex ran_mutex;
    const auto record = [&](std::string what) {
        std::lock_guard lock(ran_mutex);
        ran.push_back(std::move(what));
    };
    std::promise<void> first_started, release_first, last_done;
    Alive dropped_captures;
    std::thread::id first_thread, last_thread;
    {
        NewestJobWorker worker("presenter-render");
        worker.submit([&] {
            first_thread = std::this_thread::get_id();
            record(qm::platform::current_thread_name());
            first_started.set_value();
            release_first.get_future().wait();
        });
        // Once the first job is known to be running, the next submit has to wait. Submitted
        // earlier, it could have replaced the first job instead.
        first_started.get_future().wait();
        // While the first runs: the second waits, then the third replaces it.
        worker.submit([&, keep = dropped_captures.token] { record("second"); });
        // The one copy is the capture inside the waiting job, and it falls to 0 when the third job
        // takes that place.
        EXPECT_EQ(dropped_captures.copies(), 1);
        worker.submit([&] {
            last_thread = std::this_thread::get_id();
            record("third");
            last_done.set_value();
        });
        EXPECT_EQ(dropped_captures.copies(), 0) << "the replaced job is destroyed at once";
        EXPECT_EQ(worker.dropped(), 1u);
        release_first.set_value();
        last_done.get_future().wait();
    }
    // No lock is needed to read the list here: "third" was recorded before last_done was set, and
    // the test has waited for that.
    EXPECT_EQ(ran, (std::vector<std::string>{"presenter-render", "third"}));
    EXPECT_EQ(first_thread, last_thread) << "one thread for both";
    EXPECT_NE(first_thread, std::this_thread::get_id());
}

TEST(NewestJobWorker, GoingDropsTheWaitingJobAndLeavesAJobPastTheBoundToEndByItself)
{
    std::promise<void> started, release, ended;
    // The job takes the shared future by value, so its wait does not depend on the promise's own
    // future being fetched on the worker's thread.
    auto released = release.get_future().share();
    bool second_ran = false;
    Alive waiting;
    {
        NewestJobWorker worker("presenter-render");
        // With a bound of 0 the destructor does not hold out for the running job. An unbounded
        // wait would hang here, because release is set only after the block has ended.
        worker.set_exit_bound(std::chrono::milliseconds(0));
        worker.submit([&, released] {
            started.set_value();
            released.wait();
            ended.set_value();
        });
        started.get_future().wait();
        worker.submit([&, keep = waiting.token] { second_ran = true; });
    }
    EXPECT_EQ(waiting.copies(), 0) << "the waiting job went with the worker";
    release.set_value();
    // The job still refers to the test's locals after the worker has gone, so the test waits for
    // its last step before they leave scope.
    ended.get_future().wait();
    EXPECT_FALSE(second_ran);
}

} // namespace
