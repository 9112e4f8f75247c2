// A started child: signals through its pidfd, waiting and reaping.
#include "process_state.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/syscall.h> // the pidfd calls: glibc 2.36 declares them without C linkage
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
// The kernel's number for a pidfd as waitid's id type, for headers without the macro. It has to
// follow the includes: defined before them, it could rewrite an enumerator of the same name.
#define P_PIDFD 3
#endif

namespace qm::platform {

namespace {

// waitid is asked for ended children only, so a code other than CLD_EXITED means death by a
// signal, and si_status then holds the signal number. An exit with 3 sets code to 3; a SIGKILL
// sets signal to 9.
ExitStatus status_from(const siginfo_t& si) {
    ExitStatus st;
    if (si.si_code == CLD_EXITED) {
        st.code = si.si_status;
    } else {
        st.signal = si.si_status;
    }
    return st;
}

} // namespace

ChildProcess::ChildProcess() = default;
ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

// The child held so far is killed and reaped before its state is replaced; otherwise dropping the
// pidfd would leave it running or a zombie. The call blocks until that child has ended.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // status() knows only what a wait recorded. A child that ended unseen comes through here
        // too: the kill does no harm and the wait collects it.
        if (state_ && !status()) {
            (void)kill();
            (void)wait();
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (state_ && !status()) {
        (void)kill();
        (void)wait();
    }
}

pid_t ChildProcess::pid() const { return state_ ? state_->pid : -1; }
bool ChildProcess::valid() const { return state_ != nullptr; }

int ChildProcess::stdin_fd() const { return state_ ? state_->in.get() : -1; }
int ChildProcess::stdout_fd() const { return state_ ? state_->out.get() : -1; }
int ChildProcess::stderr_fd() const { return state_ ? state_->err.get() : -1; }
// Ownership passes to the caller. After this, close_stdin() and stop() can no longer give the
// child its end of input.
UniqueFd ChildProcess::take_stdin() { return state_ ? std::move(state_->in) : UniqueFd(); }
UniqueFd ChildProcess::take_stdout() { return state_ ? std::move(state_->out) : UniqueFd(); }
UniqueFd ChildProcess::take_stderr() { return state_ ? std::move(state_->err) : UniqueFd(); }
void ChildProcess::close_stdin() {
    if (state_) state_->in.reset();
}
void ChildProcess::close_stdout() {
    if (state_) state_->out.reset();
}

std::expected<void, std::string> ChildProcess::send_signal(int sig) {
    if (!state_) return std::unexpected(std::string("no process"));
    // The pidfd keeps naming this very process, even once it was reaped and its
    // pid was given to another: the kernel then answers ESRCH.
    if (::syscall(SYS_pidfd_send_signal, state_->pidfd.get(), sig, nullptr, 0) != 0) {
        // A process that is already gone counts as success, so callers need not race its exit.
        if (errno == ESRCH) return {};
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

std::expected<void, std::string> ChildProcess::kill() { return send_signal(SIGKILL); }
std::expected<void, std::string> ChildProcess::suspend() { return send_signal(SIGSTOP); }
std::expected<void, std::string> ChildProcess::resume() { return send_signal(SIGCONT); }

std::optional<ExitStatus> ChildProcess::status() const {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

// The lock is held across waitid so that two threads cannot both reap; the loser would get ECHILD
// and record an empty status over the real one. WNOHANG keeps the hold short.
std::optional<ExitStatus> ChildProcess::try_wait() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->status) return state_->status;
    // Must start zeroed: with WNOHANG, waitid returns 0 for a running child too, and only si_pid
    // tells the two apart.
    siginfo_t si{};
    for (;;) {
        int rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(state_->pidfd.get()), &si,
                          WEXITED | WNOHANG);
        if (rc == 0) break;
        if (errno == EINTR) continue;
        // ECHILD: someone else reaped it; there is nothing left to wait for.
        state_->status = ExitStatus{};
        return state_->status;
    }
    if (si.si_pid == 0) return std::nullopt;
    state_->status = status_from(si);
    return state_->status;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (!state_) return std::nullopt;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    for (;;) {
        if (auto st = try_wait()) return st;
        // Rounds down, so less than a millisecond left counts as expired. A zero or negative
        // timeout still gets the one try_wait() above.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return std::nullopt;
        // The pidfd turns readable when the process has ended.
        pollfd p{state_->pidfd.get(), POLLIN, 0};
        // The cap keeps the count within poll's int. A timeout of 3,600,000 ms simply takes up to
        // four rounds.
        int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1'000'000)));
        if (rc < 0 && errno != EINTR) return try_wait();
    }
}

// The mutex is free while poll sleeps, so other threads can still ask for status(). An interrupted
// poll just leads to another try_wait().
ExitStatus ChildProcess::wait() {
    if (!state_) return ExitStatus{};
    for (;;) {
        if (auto st = try_wait()) return *st;
        pollfd p{state_->pidfd.get(), POLLIN, 0};
        ::poll(&p, 1, -1);
    }
}

// End of input is the request to finish; only a child still running after the grace period is
// killed.
ExitStatus ChildProcess::stop(std::chrono::milliseconds grace) {
    if (!state_) return ExitStatus{};
    close_stdin();
    if (auto st = wait_for(grace)) return *st;
    (void)kill();
    // A stopped process still dies of SIGKILL.
    return wait();
}

} // namespace qm::platform
