// The built program, run offscreen in a private folder per test.
#include <gtest/gtest.h>
#include <qm/fixtures/spawn.hpp>
#include "qm/fixtures/read_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using qm::fixtures::slurp;

namespace {

// Starts the built program as a child process and judges it from outside, by its exit code or
// signal, its two output streams and its launch log. A Sandbox makes a private folder tree and an
// environment pointing into it; its run function starts the child, calls a hook while the child is
// alive, waits for the end and returns the results as a Run. Variables have to be set before the
// run, and the log has to be read while the Sandbox lives, as its destructor deletes the tree.
struct Run {
    int exit_code = -1;   // -1 when ended by a signal
    // Stays 0 when the program exits by itself; a failed start leaves 0 here and -1 above.
    int signal = 0;
    std::string out, err;
};

class Sandbox {
public:
    Sandbox()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qm-app-test-XXXXXX";
        root_ = ::mkdtemp(tmpl.data());
        for (const char* d : {"tmp", "cache", "state", "data", "config", "home"})
            fs::create_directories(root_ / d);
        // The cache, state, data, config and home folders all lie under the root, so a run neither
        // reads nor changes the user's own files. The offscreen platform lets Qt start without a
        // display.
        env_ = {{"TMPDIR", (root_ / "tmp").string()},       {"XDG_CACHE_HOME", (root_ / "cache").string()},
                {"XDG_STATE_HOME", (root_ / "state").string()}, {"XDG_DATA_HOME", (root_ / "data").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()}, {"HOME", (root_ / "home").string()},
                {"QT_QPA_PLATFORM", "offscreen"},          {"PATH", "/usr/bin:/bin"}};
    }
    ~Sandbox()
    {
        // A destructor must not throw, so a failed removal is ignored.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    // Replaces an earlier value of the same name and takes effect at the next run.
    void set(const std::string& k, const std::string& v) { env_[k] = v; }
    // Lies under the folder given as XDG_DATA_HOME, so the two must change together.
    fs::path launch_log() const { return root_ / "data" / "Quillmere" / "launch.log"; }

    // Starts the program; `while_running` (optional) gets its pid and the stderr path.
    template <typename F>
    Run run(const std::vector<std::string>& args, F while_running)
    {
        // The names are the same for each run of a sandbox, so a second run uses the files again;
        // the Run keeps its own copy of the text.
        const fs::path out = root_ / "stdout.txt", err = root_ / "stderr.txt";
        std::vector<std::string> argv{QM_QUILLMERE_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = qm::fixtures::spawn_with_files(argv, env_, out, err);
        const int rc = pid > 0 ? 0 : -1;
        EXPECT_EQ(rc, 0);
        Run r;
        // Nothing was started, so the hook is not called and the Run keeps its defaults.
        if (rc != 0)
            return r;
        // Called before the first waitpid: even if the child has ended, its pid is not yet
        // released and cannot pass to another process. Time spent in the hook is not part of the
        // bound below.
        while_running(pid, err);
        int status = 0;
        // A hung program would hang the suite: give it a generous bound, then kill.
        for (int i = 0; i < 1200; ++i) {
            // Polls without blocking, 1200 times with 50 ms between, so about a minute. The jump
            // skips the kill, which would otherwise hit a pid already released.
            if (::waitpid(pid, &status, WNOHANG) == pid)
                goto done;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // Does not end the test: the Run is still filled, with signal SIGKILL and exit code -1, so
        // the output so far can be shown.
        ADD_FAILURE() << "the program did not end";
    done:
        if (WIFEXITED(status))
            r.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            r.signal = WTERMSIG(status);
        // Read only after the child has ended, so that its last lines are in the files.
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    Run run(const std::vector<std::string>& args)
    {
        return run(args, [](pid_t, const fs::path&) {});
    }

private:
    fs::path root_;
    std::map<std::string, std::string> env_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits (bounded by the program's own end) until its stderr shows `line`.
void wait_for_line(pid_t pid, const fs::path& err, const std::string& line)
{
    // Reads the whole file again every 50 ms. It returns without a word if the line never comes,
    // so the caller has to check for the line itself.
    for (int i = 0; i < 1200; ++i) {
        if (has(slurp(err), line) || ::kill(pid, 0) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> thread_names(pid_t pid)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Linux lists each thread as a folder under task, with its name in comm. If the process is
    // gone the error code leaves the list empty instead of throwing.
    for (auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::string n = slurp(t.path() / "comm");
        // The kernel ends the name with a newline, which would defeat an exact comparison.
        if (!n.empty() && n.back() == '\n')
            n.pop_back();
        names.push_back(n);
    }
    return names;
}

} // namespace

TEST(Process, HelpAndVersion)
{
    Sandbox box;
    auto help = box.run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* word : {"--pdf", "--mode", "--lang", "--ui-dump", "--version", "QM_STDERR_DIRECT", "QM_TEST_QUIT_MS"})
        EXPECT_TRUE(has(help.out, word)) << word;
    auto version = box.run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Compared whole, so a new version number has to be entered here too, and in the launch log
    // line expected further down.
    EXPECT_EQ(version.out, "Quillmere 0.1.1\n");
    EXPECT_FALSE(fs::exists(box.launch_log()));  // nothing was started
}

// What most runs never use is opened when first used, not before main: the
// loader's own list of what it loads with the program (as ldd shows it).
TEST(Process, StartLoadsNeitherQpdfNorQtSvgNorLibzip)
{
    Sandbox box;
    // With this variable set the loader prints the libraries and ends before main runs, so
    // --version is never acted on.
    box.set("LD_TRACE_LOADED_OBJECTS", "1");
    auto traced = box.run({"--version"});
    EXPECT_EQ(traced.exit_code, 0);
    // Shows that the list was really printed; with empty output all the checks for absent names
    // would pass.
    ASSERT_TRUE(has(traced.out, "libQt6Quick.so")) << traced.out;
    for (const char* name : {"libqpdf.so", "libgnutls.so", "libQt6Svg.so", "libzip.so", "libcrypto.so"})
        EXPECT_FALSE(has(traced.out, name)) << name << "\n" << traced.out;
}

TEST(Process, WorkerRolesAnswerUntilBuilt)
{
    Sandbox box;
    // Both workers are built: too few arguments end them with code 1 and no output.
    for (const char* role : {"--buf-worker", "--thumb-worker"}) {
        // The role and a single argument are too few for either worker, so both end before doing
        // any work.
        auto r = box.run({role, "x"});
        EXPECT_EQ(r.exit_code, 1) << role;
        EXPECT_EQ(r.out, "") << role;
        EXPECT_EQ(r.err, "") << role;
    }
    EXPECT_FALSE(fs::exists(box.launch_log()));  // workers write no launch log
}

TEST(Process, MissingFileStartsAndQuitsCleanly)
{
    Sandbox box;
    // Makes the program quit by itself; without it the run would last until the one-minute bound
    // kills it.
    box.set("QM_TEST_QUIT_MS", "300");
    // The folder is missing as well as the file. The start goes on regardless: the path is
    // reported as being opened and the exit code is 0.
    const std::string missing = (box.root() / "nope" / "missing.pdf").string();
    auto r = box.run({missing});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "[app] opening " + missing)) << r.err;
    EXPECT_TRUE(has(r.err, "[mark] AppWindow::new xong t=")) << r.err;
    EXPECT_TRUE(has(r.err, "[mark] truoc show t=")) << r.err;
    EXPECT_TRUE(has(r.err, "[perf] t+")) << r.err;
    const std::string log = slurp(box.launch_log());
    // The log quotes each argument, the program's own path first. The macro is joined to its
    // neighbours as a string literal, so it must be defined as one.
    EXPECT_TRUE(has(log, "main v0.1.1 args=[\"" QM_QUILLMERE_EXE "\", \"" + missing + "\"]")) << log;
    EXPECT_TRUE(has(log, "cua so da hien t=")) << log;
    EXPECT_TRUE(has(log, "thoat em")) << log;
}

TEST(Process, ProjectPathStartsEmpty)
{
    Sandbox box;
    box.set("QM_TEST_QUIT_MS", "200");
    // The capitals show that the ending is matched in any case: the path is not taken for a PDF,
    // and the start reports that none was given.
    auto r = box.run({"--lang", "en", (box.root() / "deck.PDFQM").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "[app] no pdf given and sample missing; starting empty")) << r.err;
}

TEST(Process, ExitDeletesOnlyOwnMergedFiles)
{
    Sandbox box;
    box.set("QM_TEST_QUIT_MS", "200");
    // Another process's file stays for the next start's sweep.
    const fs::path tmp_root = box.root() / "tmp" / ("quillmere-" + std::to_string(::getuid()));
    fs::create_directories(tmp_root);
    // Replaces the mode outright, so the folder is the owner's alone whatever the umask is.
    fs::permissions(tmp_root, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(tmp_root / "quillmere_merged-1.pdf") << "x";
    auto r = box.run({"x.pdfqm"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(tmp_root / "quillmere_merged-1.pdf"));
}

TEST(Process, PanicsReachTheLaunchLog)
{
    struct Case { const char* kind; const char* line; };
    for (const Case c : {Case{"terminate", "PANIC uncaught exception: test panic requested by QM_TEST_PANIC"},
                         Case{"qfatal", "PANIC at "}}) {
        // A new sandbox for each kind, so the log holds the lines of that one run and cannot match
        // on the other's.
        Sandbox box;
        box.set("QM_TEST_PANIC", c.kind);
        auto r = box.run({"x.pdfqm"});
        EXPECT_NE(r.exit_code, 0) << c.kind;  // aborted: ended by a signal
        // The abort ends the process by signal, so the exit code checked above is the -1 that Run
        // starts with.
        EXPECT_EQ(r.signal, SIGABRT) << c.kind;
        EXPECT_TRUE(has(slurp(box.launch_log()), c.line)) << c.kind << "\n" << slurp(box.launch_log());
        // The runtime's own message still reaches standard error.
        EXPECT_TRUE(has(r.err, "test panic requested by QM_TEST_PANIC")) << r.err;
    }
}

TEST(Process, StderrForwardingAndItsSwitch)
{
    for (bool direct : {false, true}) {
        Sandbox box;
        // Longer than in the other tests, because the hook has to look at the process while it
        // still runs.
        box.set("QM_TEST_QUIT_MS", "1500");
        if (direct)
            box.set("QM_STDERR_DIRECT", "");
        std::vector<std::string> threads;
        std::string fd2;
        auto r = box.run({"x.pdfqm"}, [&](pid_t pid, const fs::path& err) {
            // Waits for a line from late in the start, so that the forwarding, if there is any, is
            // already in place when the threads are listed.
            wait_for_line(pid, err, "[perf] t+");
            threads = thread_names(pid);
            std::error_code ec;
            // The link reads "pipe:[number]" when standard error is a pipe, and shows the path of
            // the file when it still goes straight there.
            fd2 = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / "2", ec).string();
        });
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const bool forwarder = std::find(threads.begin(), threads.end(), "stderr-fwd") != threads.end();
        // The thread and the pipe belong together: both are there when forwarding, neither when
        // writing directly.
        EXPECT_EQ(forwarder, !direct);
        EXPECT_EQ(fd2.starts_with("pipe:"), !direct) << fd2;
        // Either way every line arrives, the last ones included.
        EXPECT_TRUE(has(r.err, "[perf] t+")) << r.err;
    }
}

TEST(Process, WithoutArgumentsTheSampleOpensWhenItExists)
{
    Sandbox box;
    box.set("QM_TEST_QUIT_MS", "200");
    auto r = box.run({});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Normalised because the program prints the path without the "..", and the check compares the
    // text.
    const fs::path sample = (fs::path(QM_DEV_APP_DIR) / "../assets/sample/Townhouse_design_set.pdf").lexically_normal();
    // The sample need not be there, so either outcome passes as long as the message fits what is
    // on disk.
    if (fs::exists(sample))
        EXPECT_TRUE(has(r.err, "[app] opening " + sample.string())) << r.err;
    else
        EXPECT_TRUE(has(r.err, "[app] no pdf given and sample missing; starting empty")) << r.err;
}
