#pragma once
// Timing, medians, and the reference programs a benchmark runs beside ours.
#include "qm/platform/process.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

} // namespace qm::bench
