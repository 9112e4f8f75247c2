#pragma once
// Shared by the pool's thread bodies: the pool's own record of its threads and
// children, so that shutdown can end every one of them.
#include "qm/platform/process.hpp"
#include "qm/thumbs/pool.hpp"

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace qm::thumbs::detail {

class PoolCore {
public:
    explicit PoolCore(PoolOptions options);

    const PoolOptions& options() const { return options_; }
    const platform::Config& config() const;
    std::atomic<std::uint32_t>& page_count() const { return *options_.page_count; }
    std::atomic<std::uint32_t>& priority_page() const { return *options_.priority_page; }

    // Starts a named thread that shutdown joins; false when it cannot be created
    // or the pool is stopping.
    bool start_thread(std::string name, std::function<void()> body);

    // Starts one worker with the pool's program, priority and environment.
    std::expected<std::shared_ptr<platform::ChildProcess>, std::string> spawn_worker(
        const std::vector<std::string>& worker_args, bool pipe);
    // Forgets a child its thread has reaped.
    void release_worker(const std::shared_ptr<platform::ChildProcess>& child);

    bool stopping() const { return stopping_.load(); }
    // Sleeps up to `d`; false when the pool began to stop meanwhile.
    bool pause(std::chrono::milliseconds d);

    // Kills every child, wakes every pause and joins every thread.
    void shutdown();

private:
    struct Tracked {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void join_finished_locked(std::list<Tracked>& finished);

    PoolOptions options_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Tracked> threads_;
    std::list<std::shared_ptr<platform::ChildProcess>> children_;
};

// The body of one "thumb-io" thread.
void thumb_io_thread(PoolCore& core, std::shared_ptr<platform::ChildProcess> child,
                     std::shared_ptr<ThumbPageQueue> queue, render::Sender<render::ThumbPoolResult> results,
                     std::vector<std::string> worker_args, std::uint32_t workers);

} // namespace qm::thumbs::detail
