// qm_bench_large_document [--program PATH] [--runs N] [--quiet-only] [PAGES...]:
// starts the real program offscreen on generated A4 documents (500, 3,000 and
// 10,000 pages unless told otherwise), each run with a fresh home, cache and
// temporary folder, quiet and again with a CPU hog on every core, and prints
// for each size and mode, min/median/max over the runs:
//   - the longest UI-thread turn, from the program's "[ui-slow]" lines
//     (turns under 8 ms write none, so "< 8" means no line at all);
//   - the turns the page rows took ("[perf] ... page rows complete");
//   - the first ten thumbnails of the cold open, from the open request to the
//     "first 10 thumbnails rendered" line, against one `mutool draw -w 200` of
//     pages 1-10 started at the moment the program asks for the open (the
//     ratio ours / mutool, the same run; process start left out on both sides);
//   - the peak resident memory of the program's process (VmHWM), at the end
//     and up to the first ten thumbnails.
// A run ends once the rows are complete and the first ten thumbnails are in
// (and one more second for late "[ui-slow]" lines), not after all thumbnails.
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
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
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
    double longest_turn = 0;  // 0: no "[ui-slow]" line
    std::string longest_label;
    int row_turns = 0;
    std::optional<double> first_ten;  // ms from the open request
    double mutool = 0;                // ms, started with the open request
    double peak_mb = 0;
    // The peak up to the first ten thumbnails: the same point in any build,
    // where the end of the run holds however many more the pool drew by then.
    double first_ten_peak_mb = 0;
};

// Peak resident set of `pid` in MiB, from /proc (0 when unreadable).
double peak_rss_mb(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

pid_t spawn_mutool(const fs::path& pdf) {
    std::vector<std::string> args = {"mutool", "draw", "-q", "-w", "200", "-o", "/dev/null", pdf.string(), "1-10"};
    auto argv = c_strings(args);
    pid_t pid;
    return posix_spawnp(&pid, "mutool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// "[ui-slow] t=123ms dur=45.6ms opened" -> 45.6 and "opened".
std::optional<std::pair<double, std::string>> slow_turn(const std::string& line) {
    const auto at = line.find("[ui-slow]");
    if (at == std::string::npos) return std::nullopt;
    const auto dur = line.find("dur=", at);
    if (dur == std::string::npos) return std::nullopt;
    const double ms = std::strtod(line.c_str() + dur + 4, nullptr);
    const auto label = line.find("ms ", dur);
    return std::pair{ms, label == std::string::npos ? std::string() : line.substr(label + 3)};
}

// "[perf] t+123ms ..." -> 123.
std::optional<double> stamp(const std::string& line) {
    const auto at = line.find("[perf] t+");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(line.c_str() + at + 9, nullptr);
}

// One busy process per core until the hog is dropped.
class CpuHog {
public:
    explicit CpuHog(bool on) {
        if (!on) return;
        // The cores this bench may run on (taskset), not the machine's.
        cpu_set_t cores;
        const int allowed = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
        const unsigned n = std::max(1u, allowed > 0 ? static_cast<unsigned>(allowed) : std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~CpuHog() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

std::optional<Result> run_program(const fs::path& program, const fs::path& pdf, const fs::path& home) {
    const auto t0 = Clock::now();
    // Its workers are in its group: the group is ended at the close.
    const auto started = qm::bench::start_reading_stderr({program.string(), pdf.string()},
                                                         qm::bench::private_home_env(home));
    if (!started) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return std::nullopt;
    }
    const pid_t pid = started->pid;
    const int err = started->err;

    Result r;
    std::string buffer;
    std::optional<double> requested;
    pid_t mutool = -1;
    Clock::time_point mutool_t0;
    bool rows_done = false;
    std::optional<Clock::time_point> settle;
    auto reap_mutool = [&](int flags) {
        if (mutool <= 0) return;
        int status = 0;
        if (waitpid(mutool, &status, flags) != mutool) return;
        r.mutool = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms_since(mutool_t0) : 0;
        mutool = -1;
    };
    bool open = true;
    while (open && Clock::now() - t0 < k_guard && !(settle && Clock::now() > *settle && mutool <= 0)) {
        reap_mutool(WNOHANG);
        pollfd p{err, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(err, chunk, sizeof chunk);
        if (n <= 0) {
            open = n < 0 && errno == EINTR;
            continue;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
            const std::string line = buffer.substr(0, nl);
            if (std::getenv("QM_BENCH_LOG")) std::fprintf(stderr, "  | %s\n", line.c_str());
            if (auto slow = slow_turn(line); slow && slow->first > r.longest_turn) {
                r.longest_turn = slow->first;
                r.longest_label = slow->second;
            }
            if (!requested && line.find("open requested") != std::string::npos) {
                requested = stamp(line);
                mutool_t0 = Clock::now();
                mutool = spawn_mutool(pdf);
            }
            if (line.find("first 10 thumbnails rendered") != std::string::npos && requested)
                if (auto t = stamp(line)) {
                    r.first_ten = *t - *requested;
                    r.first_ten_peak_mb = peak_rss_mb(pid);
                }
            if (const auto at = line.find("page rows complete: "); at != std::string::npos) {
                rows_done = true;
                const auto in = line.find(" in ", at);
                if (in != std::string::npos) r.row_turns = std::atoi(line.c_str() + in + 4);
            }
            if (rows_done && r.first_ten && !settle) settle = Clock::now() + std::chrono::seconds(1);
        }
    }
    reap_mutool(0);
    r.peak_mb = peak_rss_mb(pid);
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(err);
    return r;
}

std::string spread(std::vector<double> v, const char* format = "{:.1f}") {
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    return fmt::format(fmt::runtime(fmt::format("{0}/{0}/{0}", format)), v.front(), qm::bench::median(v), v.back());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path program = fs::path(argv[0]).parent_path() / "quillmere";
    std::vector<int> sizes;
    int runs = 5;
    bool hog_too = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--program" && i + 1 < argc) program = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quiet-only") hog_too = false;
        else if (int n = std::atoi(a.c_str()); n > 0) sizes.push_back(n);
    }
    if (sizes.empty()) sizes = {500, 3000, 10000};

    char tmpl[] = "/tmp/qm-bench-large-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;

    std::printf("| pages | mode | longest UI turn ms (min/med/max; 0 = under 8) | row turns | first 10 thumbnails ms | "
                "mutool 10 pages ms | ours / mutool | peak RSS MiB | peak RSS MiB to the first ten |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    int run_index = 0;
    for (int pages : sizes) {
        const fs::path pdf = dir / fmt::format("pages-{}.pdf", pages);
        auto bytes = qm::fixtures::make_named(fmt::format("pages:{}", pages));
        if (!bytes || !qm::fixtures::write_pdf(pdf, *bytes)) {
            std::fprintf(stderr, "cannot write %s\n", pdf.c_str());
            return 1;
        }
        for (bool hog : {false, true}) {
            if (hog && !hog_too) continue;
            std::vector<double> turn, first, ref, ratio, peak, peak_first;
            std::vector<double> row_turns;
            std::string worst_label;
            double worst = -1;
            for (int i = 0; i < runs; ++i) {
                CpuHog cpu_hog(hog);
                auto r = run_program(program, pdf, dir / fmt::format("home-{}", run_index++));
                if (!r) return 1;
                turn.push_back(r->longest_turn);
                row_turns.push_back(r->row_turns);
                peak.push_back(r->peak_mb);
                peak_first.push_back(r->first_ten_peak_mb);
                if (r->longest_turn > worst) {
                    worst = r->longest_turn;
                    worst_label = r->longest_label;
                }
                if (r->first_ten && r->mutool > 0) {
                    first.push_back(*r->first_ten);
                    ref.push_back(r->mutool);
                    ratio.push_back(*r->first_ten / r->mutool);
                }
            }
            std::printf("| %d | %s | %s (worst: %s) | %s | %s | %s | %s | %s | %s |\n", pages, hog ? "hog" : "quiet",
                        spread(turn).c_str(), worst_label.empty() ? "-" : worst_label.c_str(),
                        spread(row_turns, "{:.0f}").c_str(), spread(first, "{:.0f}").c_str(),
                        spread(ref, "{:.0f}").c_str(), spread(ratio, "{:.2f}").c_str(),
                        spread(peak, "{:.0f}").c_str(), spread(peak_first, "{:.0f}").c_str());
            std::fflush(stdout);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
