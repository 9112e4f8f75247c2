// qm_bench_large_document [--program PATH] [PAGES...]: starts the real
// program offscreen on generated A4 documents (500, 3,000 and 10,000 pages
// unless told otherwise), each with a fresh home, cache and temporary folder,
// and prints for each:
//   - the longest UI-thread handler, from the program's "[ui-slow]" lines
//     (handlers under 8 ms write none, so "< 8" means no line at all);
//   - the time from the start of the process to the "viewport thumbnails
//     rendered" line and to the "all thumbnails rendered" line;
//   - the peak resident memory of the program's process (VmHWM);
//   - in the same run, one `mutool draw -w 200` process drawing the first 10
//     pages of the same document (process start included on both sides).
// The program is the `quillmere` next to this executable unless --program is given.
#include <qm/fixtures/pdf_fixtures.hpp>

#include "qm/bench/tools.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

using qm::bench::c_strings;

constexpr auto k_guard = std::chrono::seconds(300);

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Result {
    int pages = 0;
    double longest_handler = 0;  // 0: no "[ui-slow]" line
    std::string longest_label;
    std::optional<double> viewport, all;
    double peak_mb = 0;
    double mutool = 0;
};

// Peak resident set of `pid` in MiB, from /proc (0 when unreadable).
double peak_rss_mb(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// One `mutool draw` of pages 1-10 at 200 px, in milliseconds (0 when it fails).
double mutool_first_pages(const fs::path& pdf) {
    std::vector<std::string> args = {"mutool", "draw", "-q", "-w", "200", "-o", "/dev/null", pdf.string(), "1-10"};
    auto argv = c_strings(args);
    const auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "mutool", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return ms_since(t0);
}

// "[ui-slow] t=123ms dur=45.6ms opened" -> 45.6 and "opened".
std::optional<std::pair<double, std::string>> slow_handler(const std::string& line) {
    const auto at = line.find("[ui-slow]");
    if (at == std::string::npos) return std::nullopt;
    const auto dur = line.find("dur=", at);
    if (dur == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double ms = std::strtod(line.c_str() + dur + 4, &end);
    const auto label = line.find("ms ", dur);
    return std::pair{ms, label == std::string::npos ? std::string() : line.substr(label + 3)};
}

std::optional<Result> run_program(const fs::path& program, const fs::path& pdf, const fs::path& home, int pages) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;

    std::vector<std::string> env = qm::bench::private_home_env(home);
    std::vector<std::string> args = {program.string(), pdf.string()};
    auto argv = c_strings(args);
    auto envp = c_strings(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);  // its workers too: the group is ended at the close
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

    const auto t0 = Clock::now();
    pid_t pid;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return std::nullopt;
    }

    Result r;
    r.pages = pages;
    std::string buffer;
    bool open = true;
    while (open && !r.all && Clock::now() - t0 < k_guard) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) {
            open = n < 0 && errno == EINTR;
            continue;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
            const std::string line = buffer.substr(0, nl);
            if (std::getenv("QM_BENCH_LOG")) std::fprintf(stderr, "  | %s\n", line.c_str());
            if (auto slow = slow_handler(line); slow && slow->first > r.longest_handler) {
                r.longest_handler = slow->first;
                r.longest_label = slow->second;
            }
            if (line.find("viewport thumbnails rendered") != std::string::npos) r.viewport = ms_since(t0);
            if (line.find("all thumbnails rendered") != std::string::npos) r.all = ms_since(t0);
        }
    }
    // Late "[ui-slow]" lines of the last deliveries.
    usleep(300 * 1000);
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        char chunk[65536];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1))
        if (auto slow = slow_handler(buffer.substr(0, nl)); slow && slow->first > r.longest_handler) {
            r.longest_handler = slow->first;
            r.longest_label = slow->second;
        }
    r.peak_mb = peak_rss_mb(pid);
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    return r;
}

std::string ms(const std::optional<double>& v) { return v ? fmt::format("{:.0f}", *v) : std::string("-"); }

}  // namespace

int main(int argc, char** argv) {
    fs::path program = fs::path(argv[0]).parent_path() / "quillmere";
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--program" && i + 1 < argc) program = argv[++i];
        else if (int n = std::atoi(a.c_str()); n > 0) sizes.push_back(n);
    }
    if (sizes.empty()) sizes = {500, 3000, 10000};

    char tmpl[] = "/tmp/qm-bench-large-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;

    std::vector<Result> results;
    for (int pages : sizes) {
        const fs::path pdf = dir / fmt::format("pages-{}.pdf", pages);
        auto bytes = qm::fixtures::make_named(fmt::format("pages:{}", pages));
        if (!bytes || !qm::fixtures::write_pdf(pdf, *bytes)) {
            std::fprintf(stderr, "cannot write %s\n", pdf.c_str());
            return 1;
        }
        const double mutool = mutool_first_pages(pdf);
        auto r = run_program(program, pdf, dir / fmt::format("home-{}", pages), pages);
        if (!r) return 1;
        r->mutool = mutool;
        results.push_back(*r);
        std::printf("%6d pages: longest UI handler %s ms (%s), viewport thumbnails %s ms, all thumbnails %s ms, "
                    "peak RSS %.0f MiB; mutool draw -w 200 of pages 1-10: %.0f ms\n",
                    r->pages, r->longest_handler > 0 ? fmt::format("{:.1f}", r->longest_handler).c_str() : "< 8",
                    r->longest_label.c_str(), ms(r->viewport).c_str(), ms(r->all).c_str(), r->peak_mb, r->mutool);
        std::fflush(stdout);
    }
    std::printf("\n| pages | longest UI handler (ms) | viewport thumbnails (ms) | all thumbnails (ms) | peak RSS (MiB) | "
                "mutool 10 pages (ms) | viewport / mutool |\n|---|---|---|---|---|---|---|\n");
    for (const auto& r : results)
        std::printf("| %d | %s | %s | %s | %.0f | %.0f | %s |\n", r.pages,
                    r.longest_handler > 0 ? fmt::format("{:.1f}", r.longest_handler).c_str() : "< 8",
                    ms(r.viewport).c_str(), ms(r.all).c_str(), r.peak_mb, r.mutool,
                    r.viewport && r.mutool > 0 ? fmt::format("{:.2f}", *r.viewport / r.mutool).c_str() : "-");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
