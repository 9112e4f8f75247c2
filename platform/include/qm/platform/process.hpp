#pragma once
// Child processes: started with posix_spawn and an argument vector (never a
// shell), signalled through a pidfd so a signal never reaches a reused pid, and
// always reaped. Children die with this process: the exec helper "qm-exec"
// (built beside the executables) sets the parent-death signal and checks that
// the parent is still there before it becomes the real program.
#include "qm/platform/thread_name.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qm::platform {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// How a child's standard stream is set up.
enum class Stdio {
    inherit, // the parent's own stream
    pipe,    // a close-on-exec pipe whose other end the parent keeps
    null,    // /dev/null
};

struct SpawnOptions {
    std::filesystem::path program;       // absolute path of the program to run
    std::vector<std::string> args;       // arguments after the program's name
    // Complete environment as "NAME=value"; absent: the configuration record's
    // values (config().environment_for_child()).
    std::optional<std::vector<std::string>> environment;
    std::map<std::string, std::string> env_add; // added or replacing values
    Stdio stdin_mode = Stdio::inherit;
    Stdio stdout_mode = Stdio::inherit;
    Stdio stderr_mode = Stdio::inherit;
    Priority priority = Priority::normal;
    // The child gets SIGKILL when this process ends (needs the exec helper).
    bool die_with_parent = true;
    // The exec helper; empty: "qm-exec" beside the running executable, else
    // beside the program.
    std::filesystem::path exec_helper;
};

struct ExitStatus {
    int code = -1;   // exit code when the child exited normally, else -1
    int signal = 0;  // the signal that ended it, else 0
    bool exited() const { return signal == 0; }
};

// A started child. Move-only. Destroying a child that has not been reaped kills
// it and reaps it, so no child outlives its handle as a zombie.
class ChildProcess {
public:
    ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    pid_t pid() const;
    bool valid() const;

    // The parent's ends of the pipes asked for (-1 when not piped or closed).
    int stdin_fd() const;
    int stdout_fd() const;
    int stderr_fd() const;
    UniqueFd take_stdin();
    UniqueFd take_stdout();
    UniqueFd take_stderr();
    void close_stdin();
    void close_stdout();

    // Signals through the pidfd; after the child was reaped they do nothing.
    // Safe to call from another thread while one thread waits.
    std::expected<void, std::string> kill();    // SIGKILL
    std::expected<void, std::string> suspend(); // SIGSTOP
    std::expected<void, std::string> resume();  // SIGCONT
    std::expected<void, std::string> send_signal(int sig);

    // Reaps the child, waiting as long as it takes.
    ExitStatus wait();
    // Reaps the child if it ends within the time; nullopt when still running.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
    std::optional<ExitStatus> try_wait();
    // Ends the child without ever blocking for long: waits up to `grace` for it
    // to leave by itself, then kills and reaps it.
    ExitStatus stop(std::chrono::milliseconds grace);
    // The status once reaped.
    std::optional<ExitStatus> status() const;

    struct State;

private:
    friend std::expected<ChildProcess, std::string> spawn_process(const SpawnOptions&);
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Starts a child. Spawning runs on one long-lived thread of this process,
// because the kernel sends the parent-death signal when the creating *thread*
// ends. The error text is the operating system's.
std::expected<ChildProcess, std::string> spawn_process(const SpawnOptions& options);

// The exec helper that spawn_process would use for `program` (empty when none).
std::filesystem::path find_exec_helper(const std::filesystem::path& program);

// SIGPIPE is ignored in every process of the program: writes to a closed pipe
// fail with EPIPE instead of ending the process.
void ignore_sigpipe();

// Writes every byte (retrying on EINTR and short writes); the error is strerror.
std::expected<void, std::string> write_all(int fd, std::span<const std::byte> bytes);
std::expected<void, std::string> write_all(int fd, std::string_view bytes);
// Reads exactly bytes.size() bytes: true when filled, false at the end of the
// input before the first byte, an error text for a short read or a failure.
std::expected<bool, std::string> read_exact(int fd, std::span<std::byte> bytes);

} // namespace qm::platform
