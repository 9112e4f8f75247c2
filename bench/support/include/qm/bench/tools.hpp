#pragma once
// Timing, medians, and the reference programs a benchmark runs beside ours.
#include "qm/platform/process.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace qm::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The upper median; 0 for no values.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The first regular file `name` on $PATH (or /usr/bin:/bin); empty when none.
inline std::filesystem::path find_in_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path dir(rest.substr(0, colon));
        if (std::error_code ec; std::filesystem::is_regular_file(dir / name, ec))
            return dir / name;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// Runs a program to its end with its output thrown away; milliseconds of wall
// time. A program that cannot start or fails ends the benchmark: its figures
// would mean nothing.
inline double run_program(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    platform::SpawnOptions o;
    o.program = program;
    o.args = args;
    o.stdout_mode = platform::Stdio::null;
    o.stderr_mode = platform::Stdio::null;
    o.die_with_parent = false;
    const auto t0 = Clock::now();
    auto child = platform::spawn_process(o);
    if (!child) {
        fmt::print(stderr, "{}: {}\n", program.string(), child.error());
        std::exit(1);
    }
    const auto st = child->wait();
    const double ms = ms_since(t0);
    if (!st.exited() || st.code != 0) {
        fmt::print(stderr, "{} failed (code {}, signal {})\n", program.string(), st.code, st.signal);
        std::exit(1);
    }
    return ms;
}

// This process's environment for a program run in a private home: its own
// HOME, XDG folders, TMPDIR and settings file under `home` (made here),
// offscreen, standard error unbuffered; the caller's QM_ switches left out.
inline std::vector<std::string> private_home_env(const std::filesystem::path& home)
{
    for (const char* sub : {"cache", "state", "data", "config", "tmp"})
        std::filesystem::create_directories(home / sub);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("QM_", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("HOME=", 0) == 0 ||
            v.rfind("TMPDIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_STATE_HOME=" + (home / "state").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("TMPDIR=" + (home / "tmp").string());
    env.push_back("QM_SETTINGS=" + (home / "settings.json").string());
    env.push_back("QM_STDERR_DIRECT=1");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

// argv/envp for the exec family: pointers into `v`, ended by a null.
inline std::vector<char*> c_strings(std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (auto& s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts `args` (the program first) with `env`, in a process group of its
// own so its workers can be ended with it, its standard error into a pipe
// the caller reads and closes.
struct Started {
    pid_t pid;
    int err;
};
inline std::optional<Started> start_reading_stderr(std::vector<std::string> args, std::vector<std::string> env)
{
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    auto argv = c_strings(args);
    auto envp = c_strings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }
    return Started{pid, out[0]};
}

} // namespace qm::bench
