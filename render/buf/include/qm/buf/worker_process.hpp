#pragma once
// The application's side of one buffer worker process: starting it with its
// pipes, the "buf-io" thread that turns its output into lines, writing
// commands, pausing and ending it. What to do with the lines is the caller's.
#include "qm/buf/protocol.hpp"
#include "qm/platform/thread_name.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace qm::platform {
class Config;
}

namespace qm::buf {

// The program a worker runs: QM_BUF_EXE as given, else "qm-buf-worker" beside
// the running executable, else the running executable itself.
std::filesystem::path buffer_worker_program(const platform::Config& cfg, const std::filesystem::path& executable);

// Hexadecimal digits with an optional "+", fitting 32 bits.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text);

// QM_BUF_PRIO as a priority class: 0x40 idle, 0x4000 below normal, 0x20
// normal, 0x8000, 0x80 and 0x100 above normal; anything else (or unset) idle.
platform::Priority buffer_worker_priority(const platform::Config& cfg);

// A reply line longer than this ends its worker as a failure.
inline constexpr std::size_t k_max_reply_line = 64 * 1024;

struct WorkerEvents {
    // One line of output, without its ending, valid UTF-8.
    std::function<void(std::uint64_t worker, std::string line)> line;
    // The output ended (the worker exited or crashed), could not be read, or
    // carried a line that is not UTF-8 or is too long. Called once, last.
    std::function<void(std::uint64_t worker)> ended;
};

struct WorkerLaunch {
    std::filesystem::path program;
    std::filesystem::path pdf;
    std::filesystem::path folder;
    platform::Priority priority = platform::Priority::idle;
    std::uint64_t id = 0;
    // The exec helper that makes the worker die with this process; empty: the
    // one beside the running executable, else beside the program.
    std::filesystem::path exec_helper;
};

class BufferWorkerProcess {
public:
    // Starts `program --buf-worker PDF FOLDER` with piped input and output
    // (standard error inherited), and its "buf-io" thread. The error is the
    // system's text.
    static std::expected<BufferWorkerProcess, std::string> start(const WorkerLaunch& launch, WorkerEvents events);

    BufferWorkerProcess();
    BufferWorkerProcess(BufferWorkerProcess&&) noexcept;
    BufferWorkerProcess& operator=(BufferWorkerProcess&&) noexcept;
    // Stops the worker.
    ~BufferWorkerProcess();

    std::uint64_t id() const;
    pid_t pid() const;
    bool running() const;

    // Writes the command line; false (and the input closed) when it cannot be written.
    bool send(const BufferWorkerCommand& command);
    // Stops and continues the whole process; a paused worker uses no processor time.
    void suspend();
    void resume();
    // Closes its input, kills and reaps it, and waits for its "buf-io" thread
    // (whose `ended` may run meanwhile). Nothing is left running afterwards.
    void stop();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace qm::buf
