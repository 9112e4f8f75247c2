// qm_bench_merge [files] [seed]: writes a folder of `files` PDFs (default 50,
// fixed seed) of varied page counts, sizes and content, then merges them five
// times with merge_pdfs and five times with `qpdf --empty --pages … --`, each
// run in a child process of its own. Prints the median times, their ratio
// (ours / qpdf; at most 2 is the goal), the peak resident memory ratio, and
// checks that both outputs hold every page.
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/pdf/merge.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
namespace fx = qm::fixtures;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int k_runs = 5;

struct ChildRun {
    bool ok = false;
    double ms = 0;
    long max_rss_kb = 0;
};

// Spawns argv[0] with its arguments, waits, and reports the wall time and the
// child's peak resident memory. Standard output goes to `out` when given.
ChildRun run_child(const std::vector<std::string>& args, const fs::path& out = {})
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildRun r;
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return r;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.max_rss_kb = usage.ru_maxrss;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A page of seeded strokes and fills, so files carry real content streams.
std::string drawing(std::mt19937& rng, fx::PageSize size)
{
    std::uniform_real_distribution<double> x(10, size.width - 10), y(10, size.height - 10), c(0, 1);
    std::string s;
    for (int i = 0; i < 400; ++i)
        s += fmt::format("{:.3f} {:.3f} {:.3f} RG {:.1f} {:.1f} m {:.1f} {:.1f} l S\n", c(rng), c(rng), c(rng), x(rng),
                         y(rng), x(rng), y(rng));
    return s;
}

// The folder: file i has 1..12 pages of one of the standard sizes; every third
// is text, the others drawings.
std::vector<fs::path> write_folder(const fs::path& dir, int files, unsigned seed, int& total_pages)
{
    std::mt19937 rng(seed);
    const std::vector<fx::PageSize> sizes{fx::a4, fx::a4_landscape, fx::letter, fx::a3_landscape};
    std::uniform_int_distribution<int> pages(1, 12), which(0, static_cast<int>(sizes.size()) - 1);
    std::vector<fs::path> out;
    total_pages = 0;
    for (int i = 0; i < files; ++i) {
        const int n = pages(rng);
        const auto size = sizes[static_cast<size_t>(which(rng))];
        std::vector<fx::PageSpec> specs;
        for (int p = 0; p < n; ++p) {
            fx::PageSpec spec{size, 0, {}};
            if (i % 3 == 0)
                spec.content = fmt::format("BT /F1 14 Tf 40 {} Td (File {} page {}) Tj ET\n", size.height - 60, i, p);
            spec.content += drawing(rng, size);
            specs.push_back(spec);
        }
        const fs::path path = dir / fmt::format("f{:03}.pdf", i);
        if (!fx::write_pdf(path, fx::build_pdf(specs)))
            return {};
        out.push_back(path);
        total_pages += n;
    }
    return out;
}

// `qpdf --show-npages`, or -1.
int page_count(const fs::path& pdf, const fs::path& scratch)
{
    const fs::path out = scratch / "npages.txt";
    if (!run_child({"qpdf", "--show-npages", pdf.string()}, out).ok)
        return -1;
    std::ifstream in(out);
    int n = -1;
    in >> n;
    return n;
}

int merge_child(int argc, char** argv)
{
    // argv: self --merge-child output input...
    std::vector<fs::path> inputs(argv + 3, argv + argc);
    auto counts = qm::pdf::merge_pdfs(inputs, argv[2]);
    if (!counts) {
        std::fprintf(stderr, "merge_pdfs: %s\n", counts.error().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--merge-child")
        return merge_child(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 20261217u;

    char tmpl[] = "/tmp/qm-bench-merge-XXXXXX";
    const char* base = ::mkdtemp(tmpl);
    if (!base) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = base;
    int total = 0;
    const auto inputs = write_folder(dir, files, seed, total);
    if (inputs.empty()) {
        std::fprintf(stderr, "could not write the folder\n");
        return 1;
    }
    std::uintmax_t bytes = 0;
    for (const auto& p : inputs)
        bytes += fs::file_size(p);

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path ours_out = dir / "ours.pdf", qpdf_out = dir / "qpdf.pdf";
    std::vector<std::string> ours_args{self.string(), "--merge-child", ours_out.string()};
    std::vector<std::string> qpdf_args{"qpdf", "--empty", "--pages"};
    for (const auto& p : inputs) {
        ours_args.push_back(p.string());
        qpdf_args.push_back(p.string());
    }
    qpdf_args.push_back("--");
    qpdf_args.push_back(qpdf_out.string());

    std::vector<double> ours_ms, qpdf_ms;
    long ours_rss = 0, qpdf_rss = 0;
    for (int i = 0; i < k_runs; ++i) {
        // Alternating, so neither side always runs with the warmer cache.
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side + i) % 2 == 0;
            const auto r = run_child(ours ? ours_args : qpdf_args);
            if (!r.ok) {
                std::fprintf(stderr, "%s run %d failed\n", ours ? "merge_pdfs" : "qpdf", i + 1);
                return 1;
            }
            (ours ? ours_ms : qpdf_ms).push_back(r.ms);
            long& rss = ours ? ours_rss : qpdf_rss;
            rss = std::max(rss, r.max_rss_kb);
        }
    }
    const int ours_pages = page_count(ours_out, dir), qpdf_pages = page_count(qpdf_out, dir);
    const double ours_med = median(ours_ms), qpdf_med = median(qpdf_ms);
    std::printf("inputs: %d files, %d pages, %.1f MB (seed %u)\n", files, total, static_cast<double>(bytes) / 1e6, seed);
    std::printf("merge_pdfs: median %.1f ms, peak RSS %ld kB, %d pages, %.1f MB\n", ours_med, ours_rss, ours_pages,
                static_cast<double>(fs::file_size(ours_out)) / 1e6);
    std::printf("qpdf:       median %.1f ms, peak RSS %ld kB, %d pages, %.1f MB\n", qpdf_med, qpdf_rss, qpdf_pages,
                static_cast<double>(fs::file_size(qpdf_out)) / 1e6);
    std::printf("time ratio (ours / qpdf): %.2f (goal <= 2.00)\n", ours_med / qpdf_med);
    std::printf("RSS ratio (ours / qpdf):  %.2f\n", static_cast<double>(ours_rss) / static_cast<double>(qpdf_rss));
    const bool pages_ok = ours_pages == total && qpdf_pages == total;
    std::printf("page counts: %s\n", pages_ok ? "ok" : "MISMATCH");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return pages_ok ? 0 : 1;
}
