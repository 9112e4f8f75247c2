/*
 * Starts real child processes and checks what they receive, how they are signalled and how they
 * end. Most tests build options with child_options, whose first argument picks the behaviour of
 * qm-test-child, and compare what the child prints or its exit status. Tests that only need output
 * use run_child, which drains the pipe and then waits; the others hold the handle and drive the
 * child step by step. Where timing matters, a test first reads a line or byte from the child, or
 * polls with a bound, instead of assuming that it is already running.
 */
#include "qm/platform/process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm::platform;
using namespace std::chrono_literals;

namespace {

// The test programs sit in build/bin, beside the exec helper; this test in build/tests.
std::filesystem::path bin_dir() {
    // Two steps up from the binary: build/tests/platform_tests gives build/tests, then build, and
    // bin is added to that.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::filesystem::path test_child() { return bin_dir() / "qm-test-child"; }

SpawnOptions child_options(std::vector<std::string> args) {
    SpawnOptions o;
    o.program = test_child();
    o.args = std::move(args);
    o.stdout_mode = Stdio::pipe;
    return o;
}

// Reads until the end of input, which comes only when every write end of the pipe is closed. A
// read error other than an interruption also ends it, with the bytes so far.
std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Runs the child to its end and returns its standard output.
std::string run_child(SpawnOptions o, ExitStatus* status = nullptr) {
    auto c = spawn_process(o);
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error());
    if (!c) return {};
    std::string out = read_all(c->stdout_fd());
    // Waiting comes after reading: a child with more output than the pipe holds would block in
    // write and never exit.
    ExitStatus st = c->wait();
    if (status) *status = st;
    return out;
}

// The state letter of a process, such as T for stopped, or '?' when it cannot be read. The program
// name stands in parentheses and may itself contain blanks or a ')', so the last ')' is the
// anchor: in "12 (a b) S 1" it is at index 7 and the state at 9.
char proc_state(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Polls a condition, bounded, without asserting how long it took.
template <typename F>
bool eventually(F f) {
    // At most 1000 tries 10 ms apart, so about ten seconds plus the time the condition itself
    // takes.
    for (int i = 0; i < 1000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

TEST(Process, ExitCodesComeBack) {
    // 255 is the largest code that fits the eight bits a parent gets to see.
    for (int code : {0, 1, 3, 255}) {
        ExitStatus st;
        run_child(child_options({"exit", std::to_string(code)}), &st);
        EXPECT_TRUE(st.exited());
        EXPECT_EQ(st.code, code);
    }
}

TEST(Process, ArgumentsReachTheChildUntouched) {
    std::vector<std::string> args = {"args", "two words", "$HOME", "a;b|c", "", "'quoted'", "*"};
    std::string out = run_child(child_options(args));
    std::string expected;
    // Starts at 1 because args[0] picks the child's behaviour and is not echoed. The empty
    // argument must come back as an empty line.
    for (size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
    EXPECT_EQ(out, expected);
}

TEST(Process, EnvironmentIsTheGivenOnePlusAdditions) {
    auto o = child_options({"env", "QM_A"});
    // Replaces the inherited environment entirely, which is why PATH is unset below. An addition
    // wins over an entry of the same name: QM_B is "new", not "old".
    o.environment = std::vector<std::string>{"QM_A=1", "QM_B=old"};
    o.env_add = {{"QM_B", "new"}};
    EXPECT_EQ(run_child(o), "=1\n");
    o.args = {"env", "QM_B"};
    EXPECT_EQ(run_child(o), "=new\n");
    o.args = {"env", "PATH"};
    EXPECT_EQ(run_child(o), "(unset)\n");
}

TEST(Process, PriorityBecomesTheNiceValue) {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    struct Case {
        Priority p;
        int expected;
    } cases[] = {
        {Priority::idle, 19},
        {Priority::below_normal, std::max(10, own)},
        {Priority::normal, own},
    };
    for (const auto& c : cases) {
        auto o = child_options({"nice"});
        o.priority = c.p;
        EXPECT_EQ(run_child(o), std::to_string(c.expected) + "\n") << static_cast<int>(c.p);
    }
}

TEST(Process, ChildDiesWithParentIgnoresSigpipeAndGetsNoStrayDescriptors) {
    // A descriptor of ours without close-on-exec must not leak into the child.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    EXPECT_EQ(run_child(child_options({"pdeathsig"})), std::to_string(SIGKILL) + "\n");
    EXPECT_EQ(run_child(child_options({"sigpipe"})), "ignored\n");
    EXPECT_EQ(run_child(child_options({"fds"})), "0\n");
    ::close(leaky);
}

TEST(Process, ChildOutlivesTheThreadThatStartedIt) {
    std::optional<ChildProcess> child;
    // Linux sends the parent-death signal when the thread that created the child ends, not just
    // the whole process. The starting thread is therefore gone before the child is checked.
    std::thread([&] {
        auto o = child_options({"echo"});
        o.stdin_mode = Stdio::pipe;
        auto c = spawn_process(o);
        ASSERT_TRUE(c.has_value());
        child.emplace(std::move(*c));
    }).join();
    // An ASSERT inside the lambda leaves only the lambda, so the failure has to be caught again
    // here.
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->wait_for(300ms).has_value());
    ASSERT_TRUE(write_all(child->stdin_fd(), "ping\n"));
    char buf[5];
    auto got = read_exact(child->stdout_fd(), std::as_writable_bytes(std::span(buf)));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(std::string(buf, 5), "ping\n");
    child->close_stdin();
    EXPECT_EQ(child->wait().code, 0);
}

TEST(Process, GrandchildEndsWhenItsParentIsKilled) {
    auto parent = spawn_process(child_options({"grandchild"}));
    ASSERT_TRUE(parent.has_value());
    std::string line;
    char ch;
    while (::read(parent->stdout_fd(), &ch, 1) == 1 && ch != '\n') line += ch;
    pid_t grandchild = std::atoi(line.c_str());
    ASSERT_GT(grandchild, 0);
    // Opened before the kill, so it keeps referring to this process even if the pid is reused. The
    // grandchild is not our child, so waitpid could not watch it.
    int gfd = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
    ASSERT_GE(gfd, 0);
    ASSERT_TRUE(parent->kill());
    EXPECT_EQ(parent->wait().signal, SIGKILL);
    // A pidfd becomes readable when its process ends; a result of 0 means that 30 seconds passed
    // first.
    pollfd p{gfd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 30'000), 1) << "the grandchild outlived its parent";
    ::close(gfd);
}

TEST(Process, SuspendResumeAndKill) {
    auto c = spawn_process(child_options({"sleep"}));
    ASSERT_TRUE(c.has_value());
    // Six bytes for "ready\n": the child is known to be up before it is stopped.
    char buf[6];
    ASSERT_TRUE(read_exact(c->stdout_fd(), std::as_writable_bytes(std::span(buf))).value_or(false));
    ASSERT_TRUE(c->suspend());
    EXPECT_TRUE(eventually([&] { return proc_state(c->pid()) == 'T'; }));
    ASSERT_TRUE(c->resume());
    EXPECT_TRUE(eventually([&] { return proc_state(c->pid()) != 'T'; }));
    EXPECT_FALSE(c->try_wait().has_value());
    // Stopped again on purpose: SIGKILL must end a process that is not running.
    ASSERT_TRUE(c->suspend());
    ASSERT_TRUE(c->kill());
    ExitStatus st = c->wait();
    EXPECT_FALSE(st.exited());
    EXPECT_EQ(st.signal, SIGKILL);
    // Signals after the reap reach nobody, whoever holds that pid now.
    EXPECT_TRUE(c->kill());
    EXPECT_TRUE(c->resume());
    EXPECT_EQ(c->status()->signal, SIGKILL);
}

TEST(Process, StopEndsAWorkerBlockedOnAFullPipe) {
    // "stuck" fills its output and then ignores everything but SIGKILL.
    auto stuck = spawn_process(child_options({"stuck"}));
    ASSERT_TRUE(stuck.has_value());
    stuck->close_stdout();
    // The short grace is enough, since nothing but the kill can end this child.
    EXPECT_EQ(stuck->stop(50ms).signal, SIGKILL);

    // A child that leaves once its input ends is not killed.
    auto echo = child_options({"echo"});
    echo.stdin_mode = Stdio::pipe;
    auto polite = spawn_process(echo);
    ASSERT_TRUE(polite.has_value());
    EXPECT_EQ(polite->stop(60s).code, 0);

    // "flood" leaves by itself once its reader is gone: write fails with EPIPE.
    auto flood = spawn_process(child_options({"flood"}));
    ASSERT_TRUE(flood.has_value());
    char buf[1];
    // One byte received shows that the child is already writing when its reader goes away.
    ASSERT_TRUE(read_exact(flood->stdout_fd(), std::as_writable_bytes(std::span(buf))).value_or(false));
    flood->close_stdout();
    EXPECT_EQ(flood->wait().code, 4);
}

TEST(Process, NullStreamsReadNothingAndSwallowOutput) {
    auto o = child_options({"echo"});
    o.stdin_mode = Stdio::null;
    ExitStatus st;
    // The child sees the end of its input at once, echoes nothing and leaves with 0.
    EXPECT_EQ(run_child(o, &st), "");
    EXPECT_EQ(st.code, 0);
}

TEST(Process, DroppedHandleLeavesNoZombie) {
    pid_t pid;
    {
        auto c = spawn_process(child_options({"sleep"}));
        ASSERT_TRUE(c.has_value());
        pid = c->pid();
    }
    int ws;
    // Tells three states apart: 0 would mean still running, the pid a zombie collected just now,
    // and -1 with ECHILD that it was already reaped.
    EXPECT_EQ(::waitpid(pid, &ws, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Process, SpawnFailuresAreReported) {
    SpawnOptions o;
    o.program = "/nonexistent/program";
    // With the helper the exec fails in another process, which sends the errno back over its
    // status descriptor.
    o.exec_helper = bin_dir() / "qm-exec";
    auto c = spawn_process(o);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), std::strerror(ENOENT));

    o.program = "relative/program";
    EXPECT_FALSE(spawn_process(o).has_value());

    o.program = "/nonexistent/program";
    o.exec_helper.clear();
    // The helper is what sets the parent-death signal, so going without it means giving that up.
    o.die_with_parent = false; // straight posix_spawn
    auto direct = spawn_process(o);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error(), std::strerror(ENOENT));
}

TEST(Process, ReadExactTellsEndOfInputFromShortRead) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(write_all(fds[1], "abc"));
    ::close(fds[1]);
    char buf[2];
    // Three bytes read two at a time: "ab" gives true, the lone "c" an error, and the end before
    // any byte false. The value_or defaults are the opposite of what is expected, so an error
    // cannot pass.
    EXPECT_EQ(read_exact(fds[0], std::as_writable_bytes(std::span(buf))).value_or(false), true);
    auto short_read = read_exact(fds[0], std::as_writable_bytes(std::span(buf)));
    EXPECT_FALSE(short_read.has_value());
    EXPECT_EQ(read_exact(fds[0], std::as_writable_bytes(std::span(buf))).value_or(true), false);
    ::close(fds[0]);
}

TEST(Process, SigpipeIgnoredMakesWritesFail) {
    // Signal handling belongs to the whole process, so this stays in force after the test. Without
    // it the write below would end the test program.
    ignore_sigpipe();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    auto r = write_all(fds[1], "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::strerror(EPIPE));
    ::close(fds[1]);
}
