// Starting children with posix_spawn on one long-lived thread.
#include "process_state.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h> // the pidfd calls: glibc 2.36 declares them without C linkage
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::platform {

namespace {

constexpr const char* kHelperName = "qm-exec";
// Descriptors the child must keep are first moved at or above this number,
// so that the dup2 steps onto 0..3 cannot overwrite one another.
constexpr int kHighFd = 10;

std::string os_error(int err) { return std::string(std::strerror(err)); }

// The kernel sends the parent-death signal when the thread that created the
// child ends, not the process. Every spawn therefore runs on this one thread,
// which lives until the process ends.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* s = new Spawner(); // never destroyed: the thread outlives main
        return *s;
    }

    template <typename F>
    auto run(F&& f) -> decltype(f()) {
        using R = decltype(f());
        // The job owns the task, so it outlives the moment its result is handed over.
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        auto fut = task->get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.emplace_back([task] { (*task)(); });
        }
        cv_.notify_one();
        return fut.get();
    }

private:
    Spawner() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        set_thread_name("qm-spawn");
        // Signals are for the other threads; a spawned child gets an empty mask.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
};

std::expected<UniqueFd, std::string> high_fd(UniqueFd fd) {
    if (fd.get() >= kHighFd) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kHighFd);
    if (moved < 0) return std::unexpected(os_error(errno));
    return UniqueFd(moved);
}

struct PipePair {
    UniqueFd read, write;
};

std::expected<PipePair, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
    PipePair p{UniqueFd(fds[0]), UniqueFd(fds[1])};
    auto r = high_fd(std::move(p.read));
    if (!r) return std::unexpected(r.error());
    auto w = high_fd(std::move(p.write));
    if (!w) return std::unexpected(w.error());
    return PipePair{std::move(*r), std::move(*w)};
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&fa_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
};

class SpawnAttr {
public:
    SpawnAttr() { posix_spawnattr_init(&a_); }
    ~SpawnAttr() { posix_spawnattr_destroy(&a_); }
    posix_spawnattr_t* get() { return &a_; }

private:
    posix_spawnattr_t a_;
};

std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::expected<ChildProcess::State*, std::string> spawn_now(const SpawnOptions& o,
                                                           const std::filesystem::path& helper) {
    auto state = std::make_unique<ChildProcess::State>();
    FileActions fa;
    UniqueFd child_ends[3];
    const Stdio modes[3] = {o.stdin_mode, o.stdout_mode, o.stderr_mode};
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::pipe) {
            auto p = make_pipe();
            if (!p) return std::unexpected(p.error());
            if (i == 0) {
                child_ends[i] = std::move(p->read);
                state->in = std::move(p->write);
            } else {
                child_ends[i] = std::move(p->write);
                (i == 1 ? state->out : state->err) = std::move(p->read);
            }
            posix_spawn_file_actions_adddup2(fa.get(), child_ends[i].get(), i);
        } else if (modes[i] == Stdio::null) {
            posix_spawn_file_actions_addopen(fa.get(), i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }

    // The helper reports a failed exec of the real program through this pipe;
    // when the exec succeeds the close-on-exec write end simply closes.
    PipePair status_pipe;
    if (!helper.empty()) {
        auto p = make_pipe();
        if (!p) return std::unexpected(p.error());
        status_pipe = std::move(*p);
        posix_spawn_file_actions_adddup2(fa.get(), status_pipe.write.get(), 3);
        posix_spawn_file_actions_addclosefrom_np(fa.get(), 4);
    } else {
        posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
    }

    SpawnAttr attr;
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(attr.get(), &empty);
    posix_spawnattr_setsigdefault(attr.get(), &defaults);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A child asked to run below normal never runs above its parent: one
    // started at nice 15 keeps 15 for a "below normal" worker, although a
    // privileged parent could give it 10.
    int nice = nice_value(o.priority);
    if (nice > 0) {
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0 && own > nice) nice = own;
    }
    std::vector<std::string> argv;
    std::string exe;
    if (!helper.empty()) {
        exe = helper.string();
        argv = {exe, "3", std::to_string(::getpid()), std::to_string(nice),
                o.die_with_parent ? "1" : "0", o.program.string()};
    } else {
        exe = o.program.string();
        argv = {exe};
    }
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    std::vector<std::string> env = o.environment ? *o.environment : config().environment_for_child();
    for (const auto& [name, value] : o.env_add) {
        std::string prefix = name + "=";
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
        env.push_back(prefix + value);
    }
    auto cargv = c_strings(argv);
    auto cenv = c_strings(env);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, exe.c_str(), fa.get(), attr.get(), cargv.data(), cenv.data());
    for (auto& fd : child_ends) fd.reset();
    status_pipe.write.reset();
    if (rc != 0) return std::unexpected(os_error(rc));
    state->pid = pid;

    auto reap_now = [pid] {
        int ws;
        while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
    };
    if (!helper.empty()) {
        int err = 0;
        auto got = read_exact(status_pipe.read.get(),
                              std::as_writable_bytes(std::span(&err, 1)));
        if (got && *got) {
            reap_now();
            return std::unexpected(os_error(err));
        }
    } else {
        // Without the helper the priority is set from here, just after the start.
        if (nice != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
    }

    // The child is ours and not yet reaped, so its pid cannot have been reused.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        int err = errno;
        ::kill(pid, SIGKILL);
        reap_now();
        return std::unexpected(os_error(err));
    }
    state->pidfd.reset(pidfd);
    return state.release();
}

} // namespace

std::filesystem::path find_exec_helper(const std::filesystem::path& program) {
    std::error_code ec;
    auto beside = [&](const std::filesystem::path& dir) -> std::filesystem::path {
        if (dir.empty()) return {};
        auto p = dir / kHelperName;
        if (std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) return p;
        return {};
    };
    if (auto p = beside(executable_dir()); !p.empty()) return p;
    return beside(program.parent_path());
}

std::expected<ChildProcess, std::string> spawn_process(const SpawnOptions& options) {
    if (options.program.empty() || !options.program.is_absolute())
        return std::unexpected(std::string("program path is not absolute"));
    // A write to a child's pipe after the child ended must fail with EPIPE
    // rather than end this process.
    if (options.stdin_mode == Stdio::pipe) ignore_sigpipe();
    std::filesystem::path helper = options.exec_helper;
    if (helper.empty() && options.die_with_parent) {
        helper = find_exec_helper(options.program);
        if (helper.empty())
            return std::unexpected(std::string("qm-exec not found beside the executable"));
    }
    auto result = Spawner::instance().run([&] { return spawn_now(options, helper); });
    if (!result) return std::unexpected(result.error());
    return ChildProcess(std::unique_ptr<ChildProcess::State>(*result));
}

} // namespace qm::platform
