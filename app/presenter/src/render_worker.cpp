/*
 * Runs jobs one at a time on a single background thread, with at most one waiting: a newer
 * submission replaces the waiting job, which is then never run. Submitting starts the thread on
 * first use and wakes its loop, which runs the job with the mutex released. Both sides share the
 * state by pointer, so the loop can outlive the worker object.
 */
#include "qm/presenter/render_worker.hpp"

#include "qm/platform/thread_name.hpp"

#include <utility>

namespace qm::presenter {

struct NewestJobWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::function<void()> pending;
    bool busy = false;
    bool stop = false;
    std::uint64_t ran = 0;
    std::uint64_t dropped = 0;
    std::string name;
};

NewestJobWorker::NewestJobWorker(std::string thread_name)
    : state_(std::make_shared<State>()), name_(std::move(thread_name))
{
    state_->name = name_;
}

NewestJobWorker::~NewestJobWorker()
{
    std::function<void()> dropped;
    bool ended = true;
    {
        std::unique_lock lock(state_->mutex);
        state_->stop = true;
        dropped = std::move(state_->pending);
        state_->pending = nullptr;
        state_->wake.notify_all();
        // With the pending job taken and stop set under this lock, not busy means no further job
        // can start.
        if (thread_.joinable())
            ended = state_->idle.wait_for(lock, exit_bound_, [s = state_.get()] { return !s->busy; });
    }
    // Destroyed outside the lock: a job's captures may count themselves on the way out.
    dropped = nullptr;
    if (!thread_.joinable())
        return;
    if (ended)
        thread_.join();
    else
        thread_.detach();  // it holds the state it needs and ends after its job
}

void NewestJobWorker::submit(std::function<void()> job)
{
    // Outlives the lock below, so a replaced job's captures can call back into this worker without
    // deadlock.
    std::function<void()> replaced;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stop)
            return;
        // With A running and B waiting, submitting C drops B and leaves A to finish.
        replaced = std::move(state_->pending);
        if (replaced)
            ++state_->dropped;
        state_->pending = std::move(job);
        if (!thread_.joinable())
            thread_ = std::thread(&NewestJobWorker::loop, state_);
    }
    state_->wake.notify_one();
    replaced = nullptr;
}

std::uint64_t NewestJobWorker::ran() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ran;
}

std::uint64_t NewestJobWorker::dropped() const
{
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

void NewestJobWorker::loop(std::shared_ptr<State> state)
{
    platform::set_thread_name(state->name);
    std::unique_lock lock(state->mutex);
    for (;;) {
        // The predicate also catches a job or stop set before this wait began.
        state->wake.wait(lock, [&] { return state->stop || state->pending; });
        if (state->stop)
            break;
        auto job = std::move(state->pending);
        state->pending = nullptr;
        state->busy = true;
        lock.unlock();
        job();
        // Releases the captures before busy clears, so a completed idle wait means they are gone
        // too.
        job = nullptr;
        lock.lock();
        state->busy = false;
        ++state->ran;
        state->idle.notify_all();
    }
    state->busy = false;
    state->idle.notify_all();
}

} // namespace qm::presenter
