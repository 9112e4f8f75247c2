#pragma once
// One long-lived thread that runs the newest job it was given: a job handed
// over while another waits replaces the waiting one, which is destroyed
// without running. The presenter feeds it its refreshes, so held keys never
// pile compositions up behind the engine lock, and the thread's warm state
// (fonts, allocator) serves every refresh. Qt-free.
//
//   NewestJobWorker w("presenter-render");
//   w.submit([] { ... });   // runs soon on that thread
//   w.submit(a); w.submit(b);  // while one runs: a is dropped, b runs next
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qm::presenter {

class NewestJobWorker {
public:
    explicit NewestJobWorker(std::string thread_name);
    // Lets the running job end (the waiting one is dropped) and joins the
    // thread; it is left to end by itself when the running job has not ended
    // within `bound` (set_exit_bound), so an exit never hangs on the engine.
    ~NewestJobWorker();
    NewestJobWorker(const NewestJobWorker&) = delete;
    NewestJobWorker& operator=(const NewestJobWorker&) = delete;

    // Hands a job over; the thread starts with the first job.
    void submit(std::function<void()> job);
    // Jobs run, and jobs dropped for a newer one, so far.
    std::uint64_t ran() const;
    std::uint64_t dropped() const;
    void set_exit_bound(std::chrono::milliseconds bound) { exit_bound_ = bound; }

private:
    struct State;
    static void loop(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::string name_;
    std::thread thread_;
    std::chrono::milliseconds exit_bound_{10000};
};

} // namespace qm::presenter
