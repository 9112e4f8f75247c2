/*
 * Starts named background threads and keeps each with a flag that its body sets on finishing, so
 * that ended threads can be joined without waiting on running ones.
 */
#include "service_env.hpp"

#include "qm/platform/thread_name.hpp"

#include <system_error>

namespace qm::render::detail {

void HelperThreads::start(std::string name, std::function<void()> body) {
    // Each start clears ended threads first, so the list does not grow with every job.
    reap_finished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread t([name = std::move(name), body = std::move(body), done] {
            platform::set_thread_name(name);
            body();
            done->store(true);
        });
        threads_.push_back({std::move(t), std::move(done)});
    } catch (const std::system_error&) {
        // Background work only: without a thread it is simply not done.
    }
}

void HelperThreads::reap_finished() {
    std::erase_if(threads_, [](Entry& e) {
        if (!e.done->load()) return false;
        // The flag is the thread's last step, so this join hardly waits. It must precede the
        // erase: destroying a joinable std::thread ends the program.
        e.thread.join();
        return true;
    });
}

void HelperThreads::join_all() {
    for (auto& e : threads_)
        if (e.thread.joinable()) e.thread.join();
    threads_.clear();
}

std::size_t HelperThreads::running() const {
    return static_cast<std::size_t>(std::count_if(threads_.begin(), threads_.end(),
                                                  [](const Entry& e) { return !e.done->load(); }));
}

}  // namespace qm::render::detail
