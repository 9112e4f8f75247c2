// Starting, feeding, pausing and ending buffer worker processes.
#include "qm/buf/worker_process.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/config.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

namespace {

// What a worker's "buf-io" thread delivered.
struct Inbox {
    // Guards `lines` and `ended`, which the callbacks write on the worker's thread while the test
    // thread waits on them.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> lines;
    // Counted rather than flagged, so a second report of the same end shows up as 2.
    int ended = 0;

    // Both callbacks capture `this`, so the Inbox has to outlive the worker. The tests declare it
    // before the worker, which makes it the later of the two to be destroyed.
    WorkerEvents events(std::uint64_t expect_id) {
        return {[this, expect_id](std::uint64_t id, std::string line) {
                    EXPECT_EQ(id, expect_id);
                    std::lock_guard g(m);
                    lines.push_back(std::move(line));
                    cv.notify_all();
                },
                [this, expect_id](std::uint64_t id) {
                    EXPECT_EQ(id, expect_id);
                    std::lock_guard g(m);
                    ++ended;
                    cv.notify_all();
                }};
    }
    // Waits until `done` holds; the bound only keeps a broken build from
    // hanging the suite.
    template <typename F>
    bool wait(F done) {
        // `done` runs with `m` held, so it may read the fields directly but must not lock `m`
        // itself. The result is false if the time ran out first.
        std::unique_lock g(m);
        return cv.wait_for(g, std::chrono::seconds(120), [&] { return done(*this); });
    }
};

// A stand-in worker: a shell script with this body.
fs::path fake_worker(const fs::path& dir, const std::string& body) {
    // The name is fixed, so a second call with the same folder replaces the earlier script.
    auto p = dir / "fake-worker";
    {
        // The inner scope closes the stream before the script is started: its text must be
        // flushed, and Linux refuses to execute a file that is still open for writing.
        std::ofstream out(p);
        out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(p.c_str(), 0755);
    return p;
}

fs::path exec_helper() { return bin_dir() / "qm-exec"; }

// The state letter and nice value of a process from /proc.
std::pair<char, int> proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself contain spaces or ')', so fields are
    // counted from the last ')'.
    auto close = stat.rfind(')');
    // A process that is already gone gives an empty text and ends here.
    if (close == std::string::npos) return {'?', 0};
    // Skips ") ", which leaves the state letter, field 3, as the first word.
    std::istringstream rest(stat.substr(close + 2));
    char state = '?';
    std::string field;
    rest >> state;
    // Sixteen reads, each overwriting the last, so `field` ends up holding field 19.
    for (int i = 4; i <= 19; ++i) rest >> field; // field 19 is the nice value
    return {state, std::atoi(field.c_str())};
}

} // namespace

TEST(BufferWorkerControl, WhichProgramAndPriority) {
    auto dir = fresh_dir();
    // An empty file is enough, because the lookup is tested by name and place and nothing is
    // started here.
    write_bytes(dir / "qm-buf-worker", std::string());
    using platform::Config;
    // The setting wins even though a worker lies beside the program.
    EXPECT_EQ(buffer_worker_program(Config::from_map({{"QM_BUF_EXE", "/x/gate"}}), dir / "quillmere"), fs::path("/x/gate"));
    EXPECT_EQ(buffer_worker_program(Config::from_map({}), dir / "quillmere"), dir / "qm-buf-worker");
    // Nothing named qm-buf-worker lies in "sub", so the program itself is chosen to play the
    // worker.
    EXPECT_EQ(buffer_worker_program(Config::from_map({}), dir / "sub" / "quillmere"), dir / "sub" / "quillmere");

    using P = platform::Priority;
    struct Case {
        // nullptr leaves the variable out of the environment altogether.
        const char* value;
        P priority;
    } cases[] = {
        {nullptr, P::idle},   {"40", P::idle},          {"4000", P::below_normal}, {"+4000", P::below_normal},
        {"20", P::normal},    {"8000", P::above_normal}, {"80", P::above_normal},   {"100", P::above_normal},
        {"xyz", P::idle},     {"", P::idle},             {"0x4000", P::idle},       {"1", P::idle},
        {"100000000", P::idle},
    };
    // The values are hexadecimal without a prefix, so "0x4000" is refused. "100000000" has nine
    // hex digits, one more than 32 bits can hold, and also ends as idle.
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (c.value) env["QM_BUF_PRIO"] = c.value;
        EXPECT_EQ(buffer_worker_priority(Config::from_map(env)), c.priority) << (c.value ? c.value : "unset");
    }
    EXPECT_EQ(parse_hex_u32("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(parse_hex_u32("aB"), 0xABu);
    EXPECT_FALSE(parse_hex_u32("+"));
    EXPECT_FALSE(parse_hex_u32("-1"));
}

TEST(BufferWorkerControl, ARealWorkerAnswersPausesAndEnds) {
    auto dir = fresh_dir();
    auto pdf = write_bytes(dir / "two.pdf", fixtures::pages(2));
    // The worker does not create its output folder, so it has to exist before the first command.
    auto out = dir / "d0000000000000001";
    fs::create_directories(out);
    Inbox inbox;
    auto w = BufferWorkerProcess::start({bin_dir() / "qm-buf-worker", pdf, out, platform::Priority::idle, 7, {}},
                                        inbox.events(7));
    ASSERT_TRUE(w) << w.error();
    EXPECT_EQ(w->id(), 7u);
    // Idle priority shows up as 19, the weakest nice value Linux has.
    EXPECT_EQ(proc_state(w->pid()).second, 19);
    ASSERT_TRUE(w->send(BuildCommand{1, 0}));
    ASSERT_TRUE(inbox.wait([](Inbox& i) { return !i.lines.empty(); }));
    // Reading `lines` without the lock works here because the worker has answered its one command
    // and has nothing more to say.
    EXPECT_TRUE(inbox.lines[0].starts_with("OK 1 0 ")) << inbox.lines[0];
    EXPECT_TRUE(fs::exists(out / "p00001_0.tw"));

    w->suspend();
    // The stop signal takes effect a little after suspend() returns, so the state is polled for up
    // to 200 x 10 ms, about two seconds.
    for (int i = 0; i < 200 && proc_state(w->pid()).first != 'T'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(proc_state(w->pid()).first, 'T');
    ASSERT_TRUE(w->send(BuildCommand{0, 0})); // waits in the pipe while paused
    w->resume();
    ASSERT_TRUE(inbox.wait([](Inbox& i) { return i.lines.size() == 2; }));
    EXPECT_TRUE(inbox.lines[1].starts_with("OK 0 0 ")) << inbox.lines[1];

    // Kept from before stop(), so the /proc check below does not depend on what the handle reports
    // afterwards.
    const pid_t pid = w->pid();
    w->stop();
    EXPECT_FALSE(w->running());
    // Read without the lock, which relies on stop() returning after the end has been delivered.
    EXPECT_EQ(inbox.ended, 1);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))); // reaped, no zombie
    EXPECT_FALSE(w->send(QuitCommand{}));
}

TEST(BufferWorkerControl, AWorkerThatEndsOrTalksNonsenseIsReportedOnce) {
    auto dir = fresh_dir();
    struct Case {
        const char* what;
        std::string body;
        // What must arrive before the end. In the last two cases the script still writes "never"
        // after the bad line, and that must not be delivered.
        std::vector<std::string> lines;
    } cases[] = {
        {"crash", "echo 'OK 0 1 10 1 1 0 1'\nkill -9 $$", {"OK 0 1 10 1 1 0 1"}},
        {"exit after a line without its newline", "printf 'RG 3 ok'", {"RG 3 ok"}},
        {"a line over 64 KiB", "echo first\nhead -c 70000 /dev/zero | tr '\\0' x\necho\necho never", {"first"}},
        {"not UTF-8", "echo first\nprintf 'ERR 1 1 \\377\\n'\necho never", {"first"}},
    };
    std::uint64_t id = 1;
    for (const auto& c : cases) {
        Inbox inbox;
        auto w = BufferWorkerProcess::start(
            {fake_worker(dir, c.body), dir / "x.pdf", dir, platform::Priority::normal, id, exec_helper()},
            inbox.events(id));
        ASSERT_TRUE(w) << w.error();
        // Waits for the end rather than for a number of lines, so a surplus line would already be
        // in the inbox when the lists are compared.
        ASSERT_TRUE(inbox.wait([](Inbox& i) { return i.ended > 0; })) << c.what;
        EXPECT_EQ(inbox.lines, c.lines) << c.what;
        // The worker has already ended by itself here; stop() must not report that a second time.
        w->stop();
        EXPECT_EQ(inbox.ended, 1) << c.what;
        ++id;
    }
}

TEST(BufferWorkerControl, AProgramThatCannotStartIsTheSystemsError) {
    auto dir = fresh_dir();
    Inbox inbox;
    auto w = BufferWorkerProcess::start({dir / "missing", dir / "x.pdf", dir, platform::Priority::idle, 1, exec_helper()},
                                        inbox.events(1));
    // The failure to execute comes back from start() itself, as the system's text, and not later
    // as an ended worker.
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "No such file or directory");
    EXPECT_EQ(inbox.ended, 0);
}

TEST(BufferWorkerControl, StoppingASilentOrPausedWorkerLeavesNothing) {
    auto dir = fresh_dir();
    Inbox inbox;
    // `exec` makes sleep take over the shell's process, so the pid checked below is the sleeper
    // itself and no child is left behind.
    auto w = BufferWorkerProcess::start(
        {fake_worker(dir, "exec sleep 600"), dir / "x.pdf", dir, platform::Priority::normal, 4, exec_helper()},
        inbox.events(4));
    ASSERT_TRUE(w) << w.error();
    const pid_t pid = w->pid();
    // A paused process does not act on an ordinary termination signal until it is resumed, so
    // stop() has to manage without the worker's cooperation.
    w->suspend();
    w->stop();
    EXPECT_EQ(inbox.ended, 1);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}
