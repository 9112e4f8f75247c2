/*
 * Starts a buffer worker as a child process and talks to it through two pipes. Commands are
 * written to its standard input by the calling thread, while a thread of its own reads the replies
 * and hands them to the callbacks as raw lines, tagged with the launch's id. Stopping closes the
 * input, ends the child and then joins that reader, so no callback runs after stop returns. Two
 * helpers choose the worker's program and priority from the configuration.
 */
#include "qm/buf/worker_process.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/line_reader.hpp"
#include "qm/platform/process.hpp"
#include "qm/platform/text.hpp"

#include <system_error>
#include <thread>

namespace qm::buf {

namespace fs = std::filesystem;

// Kept behind a pointer so that moving the owner leaves the child and the reader undisturbed. A
// moved-from object has a null state, which the methods test for.
struct BufferWorkerProcess::State {
    std::uint64_t id = 0;
    platform::ChildProcess child;
    platform::UniqueFd input;
    std::thread reader;
};

namespace {

// Owns the reading end of the pipe. `ended` comes once, after the last `line`, whether the output
// closed or a line was unusable. Both run on this thread, so they must not stop or destroy the
// process object: that would make the thread join itself.
void read_output(platform::UniqueFd out, std::uint64_t id, const WorkerEvents& events) {
    platform::set_thread_name("buf-io");
    platform::LineReader reader(out.get(), k_max_reply_line);
    for (;;) {
        auto next = reader.next();
        if (next.status != platform::LineReader::Status::line || !platform::valid_utf8(next.line)) break;
        if (events.line) events.line(id, std::move(next.line));
    }
    out.reset();
    if (events.ended) events.ended(id);
}

} // namespace

// The configured path wins unchecked, then a worker program beside the executable. Failing both,
// the executable itself is used, and the flag that start passes makes it act as the worker.
fs::path buffer_worker_program(const platform::Config& cfg, const fs::path& executable) {
    if (auto v = cfg.get("QM_BUF_EXE")) return fs::path(*v);
    const fs::path beside = executable.parent_path() / "qm-buf-worker";
    std::error_code ec;
    if (!executable.empty() && fs::is_regular_file(beside, ec)) return beside;
    return executable;
}

// Reads hexadecimal without a 0x prefix, as the x is no digit: "40" gives 64. Testing the limit
// after each digit keeps the 64-bit sum from wrapping on long input.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

platform::Priority buffer_worker_priority(const platform::Config& cfg) {
    auto v = cfg.get("QM_BUF_PRIO");
    // The setting is read as hexadecimal, so "20" means 0x20 and selects normal. An unset or
    // unreadable value becomes 0x40, which has no case of its own and ends as idle.
    switch (v ? parse_hex_u32(*v).value_or(0x40) : 0x40) {
    case 0x4000: return platform::Priority::below_normal;
    case 0x20: return platform::Priority::normal;
    case 0x8000:
    case 0x80:
    case 0x100: return platform::Priority::above_normal;
    default: return platform::Priority::idle;
    }
}

std::expected<BufferWorkerProcess, std::string> BufferWorkerProcess::start(const WorkerLaunch& launch,
                                                                           WorkerEvents events) {
    platform::SpawnOptions o;
    o.program = launch.program;
    o.args = {"--buf-worker", launch.pdf.string(), launch.folder.string()};
    o.exec_helper = launch.exec_helper;
    o.stdin_mode = platform::Stdio::pipe;
    o.stdout_mode = platform::Stdio::pipe;
    o.stderr_mode = platform::Stdio::inherit;
    o.priority = launch.priority;
    auto child = platform::spawn_process(o);
    if (!child) return std::unexpected(child.error());
    BufferWorkerProcess w;
    const std::uint64_t id = launch.id;
    w.state_->id = id;
    // Both pipe ends are taken out before the child object is moved into the state.
    w.state_->input = child->take_stdin();
    platform::UniqueFd out = child->take_stdout();
    w.state_->child = std::move(*child);
    try {
        w.state_->reader = std::thread(read_output, std::move(out), id, std::move(events));
    } catch (const std::system_error& e) {
        // Without a reader the replies would go unread, so the child just started is ended before
        // the error is returned.
        w.stop();
        return std::unexpected(std::string(e.what()));
    }
    return w;
}

BufferWorkerProcess::BufferWorkerProcess() : state_(std::make_unique<State>()) {}
BufferWorkerProcess::BufferWorkerProcess(BufferWorkerProcess&&) noexcept = default;
BufferWorkerProcess& BufferWorkerProcess::operator=(BufferWorkerProcess&& other) noexcept {
    if (this != &other) {
        // The worker held so far is stopped first, because destroying a std::thread that is still
        // joinable ends the program.
        stop();
        state_ = std::move(other.state_);
    }
    return *this;
}
BufferWorkerProcess::~BufferWorkerProcess() { stop(); }

std::uint64_t BufferWorkerProcess::id() const { return state_ ? state_->id : 0; }
pid_t BufferWorkerProcess::pid() const { return state_ && state_->child.valid() ? state_->child.pid() : -1; }
bool BufferWorkerProcess::running() const { return state_ && state_->child.valid() && !state_->child.status(); }

// True means only that the line was written, not that the worker has acted on it. After a failed
// write the input is closed, and later calls return false at once.
bool BufferWorkerProcess::send(const BufferWorkerCommand& command) {
    if (!state_ || !state_->input) return false;
    if (platform::write_all(state_->input.get(), format_command(command))) return true;
    state_->input.reset();
    return false;
}

void BufferWorkerProcess::suspend() {
    if (state_ && state_->child.valid()) (void)state_->child.suspend();
}

void BufferWorkerProcess::resume() {
    if (state_ && state_->child.valid()) (void)state_->child.resume();
}

// The child must be ended before the join, since the reader waits for its output to close. Calling
// this again, or on a moved-from object, does no harm.
void BufferWorkerProcess::stop() {
    if (!state_) return;
    state_->input.reset();
    if (state_->child.valid()) {
        (void)state_->child.kill();
        (void)state_->child.wait();
    }
    // The killed worker's output ends, so its reader finishes.
    if (state_->reader.joinable()) state_->reader.join();
}

} // namespace qm::buf
