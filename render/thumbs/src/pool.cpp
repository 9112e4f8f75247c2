// The pool: its threads and children, both modes' launchers, folder clean-up.
#include "pool_internal.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/parse.hpp"
#include "qm/platform/thread_name.hpp"

#include <fmt/format.h>

#include <system_error>

#include <unistd.h>

namespace qm::thumbs {

namespace detail {

namespace {

// The worker role's own small executable when it sits beside this program: it
// starts in a fraction of the time the whole application takes to load.
std::filesystem::path default_worker_program() {
    const std::filesystem::path self = platform::executable_path();
    // An empty path passes through as it is; spawn_pipes and spawn_files then refuse to start.
    if (self.empty()) return self;
    const auto small = self.parent_path() / "qm-thumb-worker";
    return ::access(small.c_str(), X_OK) == 0 ? small : self;
}

} // namespace

// Fills what the caller left unset. The counters and the gate are borrowed pointers, so whatever
// they point to must outlive the pool's threads.
PoolCore::PoolCore(PoolOptions options) : options_(std::move(options)) {
    if (!options_.page_count) options_.page_count = &render::thumb_pool_page_count();
    if (!options_.priority_page) options_.priority_page = &render::thumb_priority_page();
    if (options_.program.empty()) options_.program = default_worker_program();
    if (!options_.first_screen_gate) options_.first_screen_gate = &render::thumb_first_screen_gate();
    // A value that parses here wins over the wait the caller put in the options.
    if (auto ms = config().get("QM_POOL_FIRST_SCREEN_MS"))
        if (auto n = platform::parse_u32(*ms)) options_.first_screen_wait = std::chrono::milliseconds(*n);
    if (!options_.remove_dir) {
        options_.remove_dir = [](const std::filesystem::path& dir) {
            // The error_code overload keeps a filesystem error from throwing, which would end the
            // process when this runs on a pool thread.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            return !ec && !std::filesystem::exists(std::filesystem::symlink_status(dir, ec)) && !ec;
        };
    }
}

const platform::Config& PoolCore::config() const {
    return options_.config ? *options_.config : platform::config();
}

// Call with mutex_ held. It only moves finished entries into the caller's list, so that joining
// them can happen after the lock is released.
void PoolCore::join_finished_locked(std::list<Tracked>& finished) {
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->done->load()) {
            // Taken before the splice: afterwards `it` belongs to the other list and could no
            // longer walk this one.
            auto next = std::next(it);
            finished.splice(finished.end(), threads_, it);
            it = next;
        } else {
            ++it;
        }
    }
}

bool PoolCore::start_thread(std::string name, std::function<void()> body) {
    std::list<Tracked> finished;
    bool started = false;
    {
        // Creating and registering the thread under one lock means shutdown either finds it in
        // threads_ or has already set stopping_ and none is created.
        std::lock_guard lock(mutex_);
        join_finished_locked(finished);
        if (!stopping_) {
            auto done = std::make_shared<std::atomic<bool>>(false);
            try {
                std::thread t([name = std::move(name), body = std::move(body), done] {
                    platform::set_thread_name(name);
                    body();
                    // Set after the body returns, so a body that itself calls start_thread never
                    // finds its own entry finished and never joins itself.
                    done->store(true);
                });
                threads_.push_back(Tracked{std::move(t), done});
                started = true;
            } catch (const std::system_error&) {
                // std::thread throws this when the system cannot create a thread; the caller gets
                // false instead.
                started = false;
            }
        }
    }
    for (auto& t : finished) t.thread.join();
    return started;
}

// Launches outside the mutex, then registers the child so that shutdown can kill it. The caller
// must reap the child and call release_worker, or leave both to shutdown.
std::expected<std::shared_ptr<platform::ChildProcess>, std::string> PoolCore::spawn_worker(
    const std::vector<std::string>& worker_args, bool pipe) {
    if (options_.program.empty()) return std::unexpected(std::string("the executable's path is unknown"));
    platform::SpawnOptions o;
    o.program = options_.program;
    o.args = options_.role_args;
    o.args.insert(o.args.end(), worker_args.begin(), worker_args.end());
    // The presence of this variable is what puts the worker in pipe mode; a file-mode worker gets
    // no addition to its environment.
    static const std::map<std::string, std::string> pipe_env{{"QM_WORKER_PIPE", "1"}};
    o.environment = config().environment_for_child(pipe ? pipe_env : std::map<std::string, std::string>{});
    o.stdin_mode = pipe ? platform::Stdio::pipe : platform::Stdio::inherit;
    o.stdout_mode = pipe ? platform::Stdio::pipe : platform::Stdio::inherit;
    o.priority = pool_priority(config());
    auto child = platform::spawn_process(o);
    if (!child) return std::unexpected(child.error());
    auto shared = std::make_shared<platform::ChildProcess>(std::move(*child));
    // stopping_ is set under this same mutex, so a child missing from the copy shutdown took is
    // caught by the check below.
    std::lock_guard lock(mutex_);
    // A worker started while the pool was being stopped is ended at once.
    if (stopping_) (void)shared->kill();
    // Registered even when just killed: it still has to be reaped, by the caller or at the end of
    // shutdown.
    children_.push_back(shared);
    return shared;
}

// Drops only the pool's reference; the caller's own pointer stays valid. A child no longer in the
// list is no error.
void PoolCore::release_worker(const std::shared_ptr<platform::ChildProcess>& child) {
    std::lock_guard lock(mutex_);
    children_.remove(child);
}

bool PoolCore::pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, hence the negation: a full sleep gives true, a stop
    // gives false, at once if it came before the call. The predicate also absorbs spurious
    // wake-ups.
    return !wake_.wait_for(lock, d, [this] { return stopping_.load(); });
}

// Must not run on a pool thread, which would then join itself. A second call finds both lists
// empty and does nothing, so the destructor may follow an explicit shutdown.
void PoolCore::shutdown() {
    std::list<std::shared_ptr<platform::ChildProcess>> children;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a pause between its check and its sleep cannot miss the
        // notification.
        stopping_ = true;
        children = children_;
    }
    wake_.notify_all();
    // Killing comes before joining: threads blocked on a worker's output or in wait() return only
    // once that worker ends.
    for (auto& c : children) (void)c->kill();
    for (;;) {
        std::list<Tracked> all;
        {
            std::lock_guard lock(mutex_);
            // Emptied under the lock but joined outside it, since ending threads take the same
            // mutex in release_worker.
            all.splice(all.end(), threads_);
        }
        if (all.empty()) break;
        for (auto& t : all) t.thread.join();
    }
    // Children whose thread never started (or was never asked for) are reaped here.
    std::lock_guard lock(mutex_);
    for (auto& c : children_) {
        (void)c->kill();
        // Waiting with the lock held is harmless here, as every pool thread has been joined.
        c->wait();
    }
    children_.clear();
}

} // namespace detail

namespace {

void spawn_failed(const std::string& why) {
    (void)platform::write_all(2, fmt::format("[thumb-pool] spawn failed: {}\n", why));
}

// Thread bodies hold a plain pointer to the core. It stays valid because the destructor joins them
// all before core_ is released.
class WorkerPool final : public render::ThumbPool {
public:
    explicit WorkerPool(PoolOptions options) : core_(std::make_shared<detail::PoolCore>(std::move(options))) {}
    ~WorkerPool() override { shutdown(); }

    std::uint32_t pool_size() override {
        // hardware_concurrency may be 0 when the count is unknown, and is passed on as such.
        return thumb_pool_size(core_->config(), std::thread::hardware_concurrency());
    }

    // Returns the receiver before any worker runs. Launching happens on its own thread, so a
    // failed launch is reported on standard error and not to the caller.
    std::optional<render::Receiver<render::ThumbPoolResult>> spawn_pipes(
        const std::filesystem::path& pdf, std::optional<std::vector<std::uint32_t>> pages,
        std::uint32_t workers, std::uint32_t first_page) override {
        if (core_->options().program.empty()) return std::nullopt;
        auto [tx, rx] = render::make_channel<render::ThumbPoolResult>();
        auto queue = std::make_shared<ThumbPageQueue>(std::move(pages), core_->page_count(),
                                                      core_->priority_page(), first_page);
        const auto& o = core_->options();
        // The deadline counts from this call, not from the moment a worker is ready.
        queue->hold_until(o.first_screen_gate, std::chrono::steady_clock::now() + o.first_screen_wait);
        // The order parse_worker_args expects: document, output, width, pages. "*" reads as
        // AllPages, while the pages really wanted arrive as lines on the worker's input.
        std::vector<std::string> args{pdf.string(), "-", std::to_string(core_->options().width), "*"};
        auto* core = core_.get();
        core_->start_thread("thumb-pool", [core, tx = std::move(tx), queue, args, workers] {
            for (std::uint32_t i = 0; i < workers && !core->stopping(); ++i) {
                auto child = core->spawn_worker(args, true);
                if (!child) {
                    spawn_failed(child.error());
                    // One failed launch costs one worker; the loop still tries the others.
                    continue;
                }
                auto c = *child;
                // From here the io thread owns the child: it stops, releases and, if need be,
                // replaces it.
                if (!core->start_thread("thumb-io", [core, c, queue, tx, args, workers] {
                        detail::thumb_io_thread(*core, c, queue, tx, args, workers);
                    })) {
                    // With no thread to feed it or read its records the worker is useless, so it
                    // is stopped here and then forgotten.
                    c->stop(core->options().stop_grace);
                    core->release_worker(c);
                }
            }
        });
        return std::move(rx);
    }

    // True means the launching thread started, not that any worker did. All workers get the same
    // page list.
    bool spawn_files(const std::filesystem::path& pdf, const std::filesystem::path& work_dir,
                     const std::string& page_list, std::uint32_t workers) override {
        if (core_->options().program.empty()) return false;
        std::vector<std::string> args{pdf.string(), work_dir.string(), std::to_string(core_->options().width),
                                      page_list};
        auto* core = core_.get();
        return core_->start_thread("thumb-pool", [core, args, workers] {
            for (std::uint32_t i = 0; i < workers && !core->stopping(); ++i) {
                auto child = core->spawn_worker(args, false);
                if (!child) {
                    spawn_failed(child.error());
                    continue;
                }
                auto c = *child;
                // Without its waiting thread the child stays registered and is
                // reaped at shutdown.
                core->start_thread("thumb-wait", [core, c, args] {
                    auto worker = c;
                    // Counts replacements for this one slot: with restarts at 1, a killed worker
                    // is replaced once, and a second kill finds 0 and ends the loop.
                    for (int restarts = core->options().restarts;; --restarts) {
                        const auto st = worker->wait();
                        core->release_worker(worker);
                        // A worker killed mid-run: another walks the same list; the
                        // claim files send it past every page already taken.
                        if (st.exited() || restarts <= 0 || core->stopping()) return;
                        auto next = core->spawn_worker(args, false);
                        if (!next) {
                            spawn_failed(next.error());
                            return;
                        }
                        worker = *next;
                    }
                });
            }
        });
    }

    void clean_work_dir(const std::filesystem::path& work_dir) override {
        if (work_dir.empty()) return;
        auto* core = core_.get();
        core_->start_thread("thumb-clean", [core, work_dir] {
            const auto& o = core->options();
            // With 3 attempts there are 3 removals and 2 pauses, as the last failure returns
            // without sleeping.
            for (int attempt = 1; attempt <= o.clean_attempts; ++attempt) {
                if (o.remove_dir(work_dir)) return;
                if (attempt == o.clean_attempts) return; // the folder stays on disk
                // At shutdown one more attempt is all there is time for.
                if (!core->pause(o.clean_pause)) {
                    o.remove_dir(work_dir);
                    return;
                }
            }
        });
    }

    // Final: stopping_ is never cleared, so later calls on this pool start no thread.
    void shutdown() override { core_->shutdown(); }

private:
    std::shared_ptr<detail::PoolCore> core_;
};

} // namespace

// How SIGPIPE is handled belongs to the whole process and outlasts the pool. The failed write is
// what makes an io thread close that worker's input.
std::unique_ptr<render::ThumbPool> make_thumb_pool(PoolOptions options) {
    // Writing to a worker that just ended must fail, not end this process.
    platform::ignore_sigpipe();
    return std::make_unique<WorkerPool>(std::move(options));
}

} // namespace qm::thumbs
