/*
 * Locates the built programs from the running test binary and names scratch folders after the
 * running test. A worker run feeds the input and collects both outputs at the same time, then
 * returns them with the exit status. The list of children is read from /proc, which lets a test
 * check that no process is left.
 */
#pragma once
// Helpers for the thumbnail tests: folders, fixture files, running workers.
#include "qm/platform/process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>

#include <dirent.h>
#include <unistd.h>


namespace qm::thumbs::testing_support {

namespace fs = std::filesystem;

// build/bin, where the worker, the exec helper and the engine library are.
inline fs::path bin_dir() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin"; }
inline fs::path worker_program() { return bin_dir() / "qm-thumb-worker"; }

// Must be called from within a running test, since the folder takes its name from it. Every call
// deletes what an earlier call or run left there, so call it once per test and keep the path,
// unless a clean start is wanted.
inline fs::path fresh_dir() {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // A slash, as parameterised tests have in their names, would otherwise make nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = fs::temp_directory_path() / "thumbs-tests" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The folder has to exist already. A file of the same name is replaced, and empty bytes give an
// empty file.
inline fs::path write_fixture(const fs::path& dir, const std::string& name, const std::string& bytes) {
    auto p = dir / name;
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
}

// Returns at end of input, which comes only when every write end of the pipe is closed. An error
// other than an interrupted read also ends it, with the bytes read so far.
inline std::string read_fd_all(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

struct RunResult {
    platform::ExitStatus status;
    std::string out;
    std::string err;
};

// Runs the worker role with these arguments (after "--thumb-worker"), this
// input and these environment values added to ours.
inline RunResult run_worker(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                            const std::string& input = {}) {
    platform::SpawnOptions o;
    o.program = worker_program();
    o.args = {"--thumb-worker"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.environment = std::vector<std::string>{};
    for (char** e = environ; *e; ++e) o.environment->push_back(*e);
    o.env_add = env;
    o.stdin_mode = o.stdout_mode = o.stderr_mode = platform::Stdio::pipe;
    RunResult r;
    auto child = platform::spawn_process(o);
    EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
    if (!child) return r;
    platform::UniqueFd in = child->take_stdin();
    // All three pipes are served at once. A pipe holds a limited amount, so a worker blocked on a
    // full stderr while only stdout was being read would never finish.
    std::thread writer([&] {
        (void)platform::write_all(in.get(), input);
        // Closing our end is what gives the worker its end of input.
        in.reset();
    });
    std::thread err_reader([&] { r.err = read_fd_all(child->stderr_fd()); });
    r.out = read_fd_all(child->stdout_fd());
    writer.join();
    err_reader.join();
    r.status = child->wait();
    return r;
}

inline std::string fmt_path(pid_t pid) { return "/proc/" + std::to_string(pid) + "/stat"; }

// The processes whose parent is this one.
inline std::vector<pid_t> child_pids() {
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    const pid_t self = ::getpid();
    while (auto* e = ::readdir(d)) {
        // Names that are not numbers, such as "self", become 0 and are skipped.
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        FILE* f = std::fopen(fmt_path(pid).c_str(), "r");
        // The process may have ended since the folder was listed.
        if (!f) continue;
        char buf[1024] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        std::string stat(buf, n);
        // The command name stands in parentheses and may itself contain spaces or ")", so the
        // fields are taken from after the last one: "42 (a) b) S 7" leaves "S 7", the state and
        // the parent.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        // The state is read only to get past it, so a child that has ended but is not yet reaped
        // is listed too. An empty result therefore means that every child was also waited for.
        if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && ppid == self) out.push_back(pid);
    }
    ::closedir(d);
    return out;
}

} // namespace qm::thumbs::testing_support
