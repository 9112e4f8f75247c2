// Thumbnails (200 px wide) of every page of a generated drawing set: the worker
// pool at 1, 2, 4 and 8 workers against one `mutool draw -w 200` process that
// renders the pages in sequence, and against N such processes started
// together, each over 1/N of the pages (N = the worker count: the machine's
// parallel limit), measured in the same run. Prints ratios, so noisy machines
// still give comparable figures. QM_POOL_N=n runs that worker count alone.
//
//   qm_bench_thumb_pool [pages=200] [rounds=1] 2>/dev/null
//   qm_bench_thumb_pool --write-set out.pdf [pages=200]   (the drawing set alone, for profiling)
//   qm_bench_thumb_pool --deep [pages=10000] [rounds=3] 2>/dev/null
//
// --deep: one worker draws 100 pages near the start and 100 near the end of a
// document of numbered A4 pages, then every page of it; the time per page near
// the end against near the start, which finding a page must not make grow.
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

// Milliseconds from the pool's start to its first page, and per page after it.
struct PageTimes {
    double first_ms = 0;
    double per_page_ms = 0;
    size_t pages = 0;
};

PageTimes time_pages(const fs::path& pdf, std::vector<std::uint32_t> list) {
    auto cfg = qm::platform::Config::from_environment();
    std::atomic<std::uint32_t> count{0}, focus{list.empty() ? 0u : list.front()};
    qm::thumbs::PoolOptions o;
    o.config = &cfg;
    o.page_count = &count;
    o.priority_page = &focus;
    auto pool = qm::thumbs::make_thumb_pool(o);
    const auto t0 = Clock::now();
    auto rx = pool->spawn_pipes(pdf, list, 1);
    if (!rx) {
        fmt::print(stderr, "the pool could not start\n");
        std::exit(1);
    }
    PageTimes t;
    Clock::time_point first{};
    while (auto res = rx->receive()) {
        if (++t.pages == 1) {
            first = Clock::now();
            t.first_ms = ms_between(t0, first);
        }
    }
    if (t.pages > 1) t.per_page_ms = ms_between(first, Clock::now()) / static_cast<double>(t.pages - 1);
    pool->shutdown();
    return t;
}

std::string spread(std::vector<double> v, const char* format) {
    std::sort(v.begin(), v.end());
    const auto f = fmt::runtime(format);
    return fmt::format("{}/{}/{}", fmt::format(f, v.front()), fmt::format(f, v[v.size() / 2]),
                       fmt::format(f, v.back()));
}

int deep_pages(int pages, int rounds) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("qm-bench-thumb-deep-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path pdf = dir / "numbered.pdf";
    auto bytes = qm::fixtures::make_named(fmt::format("pages:{}", pages));
    if (!bytes || !qm::fixtures::write_pdf(pdf, *bytes)) {
        fmt::print(stderr, "cannot write {}\n", pdf.string());
        return 1;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(pages), window = std::min<std::uint32_t>(100, n / 2);
    std::vector<std::uint32_t> start, end, all;
    for (std::uint32_t p = 0; p < window; ++p) start.push_back(p);
    for (std::uint32_t p = n - window; p < n; ++p) end.push_back(p);
    for (std::uint32_t p = 0; p < n; ++p) all.push_back(p);
    fmt::print("{} numbered A4 pages, one worker, {} round(s) (min/median/max)\n", pages, rounds);
    std::vector<double> start_ms, end_ms, ratio, end_first, start_first, all_ms;
    for (int i = 0; i < rounds; ++i) {
        const PageTimes a = time_pages(pdf, start), b = time_pages(pdf, end), c = time_pages(pdf, all);
        if (a.pages != start.size() || b.pages != end.size() || c.pages != all.size())
            fmt::print(stderr, "pages missing: {} {} {}\n", a.pages, b.pages, c.pages);
        start_ms.push_back(a.per_page_ms);
        end_ms.push_back(b.per_page_ms);
        ratio.push_back(b.per_page_ms / a.per_page_ms);
        start_first.push_back(a.first_ms);
        end_first.push_back(b.first_ms);
        all_ms.push_back(c.first_ms + c.per_page_ms * static_cast<double>(c.pages - 1));
    }
    fmt::print("pages 1-{}: {} ms a page, first page after {} ms\n", window, spread(start_ms, "{:.3f}"),
               spread(start_first, "{:.0f}"));
    fmt::print("pages {}-{}: {} ms a page, first page after {} ms\n", n - window + 1, n, spread(end_ms, "{:.3f}"),
               spread(end_first, "{:.0f}"));
    fmt::print("near the end / near the start, a page: {}\n", spread(ratio, "{:.2f}"));
    fmt::print("every page, one worker: {} ms\n", spread(all_ms, "{:.0f}"));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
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
    if (argc > 1 && std::string_view(argv[1]) == "--deep")
        return deep_pages(argc > 2 ? std::max(20, std::atoi(argv[2])) : 10000,
                          argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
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
