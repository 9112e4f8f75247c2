// Thumbnails (200 px wide) of every page of a generated drawing set: the worker
// pool at 1, 2, 4 and 8 workers against one `mutool draw -w 200` process that
// renders the pages in sequence, and against N such processes started
// together, each over 1/N of the pages (N = the worker count: the machine's
// parallel limit), measured in the same run. Prints ratios, so noisy machines
// still give comparable figures. QM_POOL_N=n runs that worker count alone.
//
//   qm_bench_thumb_pool [pages=200] [rounds=1] 2>/dev/null
//   qm_bench_thumb_pool --write-set out.pdf [pages=200]   (the drawing set alone, for profiling)
//
// Workers run at idle priority, as in the program; on a busy machine set
// QM_POOL_PRIO=normal to compare like with like against mutool. The workers'
// summary lines go to standard error.
#include "drawing.hpp"

#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/process.hpp"
#include "qm/thumbs/pool.hpp"
#include "qm/thumbs/worker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

fs::path find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        fs::path dir(rest.substr(0, colon));
        if (std::error_code ec; fs::is_regular_file(dir / name, ec)) return dir / name;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

qm::platform::SpawnOptions mutool_options(const fs::path& mutool, const fs::path& pdf, const fs::path& out_dir,
                                          const std::string& pages) {
    qm::platform::SpawnOptions o;
    o.program = mutool;
    o.args = {"draw", "-q", "-w", "200", "-F", "pam", "-o", (out_dir / "ref-%d.pam").string(), pdf.string(), pages};
    o.stdout_mode = qm::platform::Stdio::null;
    o.die_with_parent = false;
    return o;
}

// `n` `mutool draw` processes started together, each over its own run of
// pages (all of them together cover 1-pages; "1-10" and the like when n is 1),
// writing raw PAM images (no compression cost on its side either).
// Milliseconds until the last one is done.
double run_mutools(const fs::path& mutool, const fs::path& pdf, const fs::path& out_dir, int pages, int n,
                   const std::string& one_range = {}) {
    std::vector<qm::platform::ChildProcess> children;
    const auto t0 = Clock::now();
    for (int k = 0; k < n; ++k) {
        const int first = pages * k / n + 1, last = pages * (k + 1) / n;
        if (first > last) continue;
        const std::string range = n == 1 && !one_range.empty() ? one_range : fmt::format("{}-{}", first, last);
        auto child = qm::platform::spawn_process(mutool_options(mutool, pdf, out_dir, range));
        if (!child) {
            fmt::print(stderr, "mutool: {}\n", child.error());
            std::exit(1);
        }
        children.push_back(std::move(*child));
    }
    for (auto& child : children) {
        auto st = child.wait();
        if (!st.exited() || st.code != 0) {
            fmt::print(stderr, "mutool failed (code {}, signal {})\n", st.code, st.signal);
            std::exit(1);
        }
    }
    return ms_between(t0, Clock::now());
}

struct PoolRun {
    double first10_ms = 0;
    double all_ms = 0;
    size_t pages = 0;
};

PoolRun run_pool(const fs::path& pdf, int pages, std::uint32_t workers) {
    auto cfg = qm::platform::Config::from_environment();
    std::atomic<std::uint32_t> count{0}, focus{0};
    qm::thumbs::PoolOptions o;
    o.config = &cfg;
    o.page_count = &count;
    o.priority_page = &focus;
    auto pool = qm::thumbs::make_thumb_pool(o);
    std::vector<std::uint32_t> list;
    for (int p = 0; p < pages; ++p) list.push_back(static_cast<std::uint32_t>(p));
    PoolRun r;
    const auto t0 = Clock::now();
    auto rx = pool->spawn_pipes(pdf, list, workers);
    if (!rx) {
        fmt::print(stderr, "the pool could not start\n");
        std::exit(1);
    }
    while (auto res = rx->receive()) {
        if (++r.pages == 10) r.first10_ms = ms_between(t0, Clock::now());
    }
    r.all_ms = ms_between(t0, Clock::now());
    pool->shutdown();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--thumb-worker") return qm::thumbs::run_thumb_worker(argc, argv);
    (void)qm::platform::config();
    if (argc > 2 && std::string_view(argv[1]) == "--write-set") {
        auto w = qm::fixtures::write_pdf(argv[2], drawing_set(argc > 3 ? std::max(1, std::atoi(argv[3])) : 200));
        if (!w) fmt::print(stderr, "{}\n", w.error());
        return w ? 0 : 1;
    }
    const int pages = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    const fs::path mutool = find_in_path("mutool");
    if (mutool.empty()) {
        fmt::print(stderr, "mutool not found (package mupdf-tools)\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / fmt::format("qm-bench-thumb-pool-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path pdf = dir / "drawing-set.pdf";
    if (auto w = qm::fixtures::write_pdf(pdf, drawing_set(pages)); !w) {
        fmt::print(stderr, "{}\n", w.error());
        return 1;
    }
    fmt::print("drawing set: {} A3 sheets, {:.1f} MB; {} processors; best of {} round(s)\n", pages,
               static_cast<double>(fs::file_size(pdf)) / 1e6, std::thread::hardware_concurrency(), rounds);

    std::vector<std::uint32_t> counts = {1u, 2u, 4u, 8u};
    if (const char* only = std::getenv("QM_POOL_N"); only && std::atoi(only) > 0)
        counts = {static_cast<std::uint32_t>(std::atoi(only))};
    double ref_all = 1e300, ref_10 = 1e300;
    for (int i = 0; i < rounds; ++i) {
        ref_all = std::min(ref_all, run_mutools(mutool, pdf, dir, pages, 1));
        ref_10 = std::min(ref_10, run_mutools(mutool, pdf, dir, pages, 1, "1-10"));
    }
    fmt::print("mutool draw -w 200, one process: all {:.0f} ms, first 10 {:.0f} ms\n\n", ref_all, ref_10);
    fmt::print("{:>7} {:>10} {:>9} {:>13} {:>12} {:>14}\n", "workers", "all ms", "speed-up", "N mutool ms",
               "vs N mutool", "first 10 ms");
    for (std::uint32_t n : counts) {
        PoolRun best{1e300, 1e300, 0};
        double parallel = 1e300;
        for (int i = 0; i < rounds; ++i) {
            parallel = std::min(parallel, run_mutools(mutool, pdf, dir, pages, static_cast<int>(n)));
            auto r = run_pool(pdf, pages, n);
            if (r.pages != static_cast<size_t>(pages))
                fmt::print(stderr, "pool of {} delivered {} of {} pages\n", n, r.pages, pages);
            best.all_ms = std::min(best.all_ms, r.all_ms);
            best.first10_ms = std::min(best.first10_ms, r.first10_ms);
        }
        // Ratios of speeds: above 1 is faster than the reference.
        fmt::print("{:>7} {:>10.0f} {:>8.2f}x {:>13.0f} {:>11.2f}x {:>14.0f} (vs mutool 1-10: {:.2f}x)\n", n,
                   best.all_ms, ref_all / best.all_ms, parallel, parallel / best.all_ms, best.first10_ms,
                   ref_10 / best.first10_ms);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
