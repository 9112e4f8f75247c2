// qm_bench_crowded_slides [--program PATH] [--runs N] [--max-mb M] [--timeout S] [SIZES...]:
// starts the real program offscreen, each run with a fresh home, on projects
// of one slide holding N rectangle marks, N placed pages (copies of one PDF
// page) or nothing, for N = 200, 2,000 and 20,000 unless told otherwise, and
// prints for each, as the median of the runs:
//   - the open time: from the start of the program to the open's status
//     line, and that time less the empty project's; and to a reply with the
//     window's picture (asked for once the memory is still, that reply's own
//     making added: an upper bound);
//   - the resident memory once the window is still (VmRSS), its peak
//     (VmHWM), and the memory above the empty project per mark or page.
// With `--limits`, also projects at the bounds: one slide of 400,000 marks
// (refused), a project holding all the marks or placed pages a project may
// (20 full slides of either), and as many full slides as a project file of
// nearly 64 MiB holds (refused): how long the open or the refusal takes and
// the peak memory.
// `--max-mb` limits each run's address space (an older build can take
// gigabytes), `--timeout` the wait for an open; a run that fails either is
// reported as such. The program is the `quillmere` next to this executable
// unless --program is given.
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>

#include "qm/bench/tools.hpp"
#include "qm/core/archive.hpp"
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    double open_ms = 0;     // to the status line of the open
    double picture_ms = 0;  // and to a reply with the window's picture, asked for once the memory is still
    double rss_mb = 0;
    double peak_mb = 0;
};

double status_mb(pid_t pid, const char* key) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::string(key).size(), nullptr) / 1024.0;
    return 0;
}

enum class Kind { empty, marks, pages };

bool write_project(const fs::path& file, const fs::path& pdf, Kind kind, std::size_t n) {
    qm::core::Project p = qm::core::new_project();
    for (std::size_t i = 0; kind == Kind::marks && i < n; ++i) {
        qm::core::Mark m;
        m.kind = qm::core::ToolKind::Rect;
        m.color = {0.9f, 0.1f, 0.2f};
        m.width = 3;
        const auto x = static_cast<float>((i * 7) % 90), y = static_cast<float>((i * 13) % 85);
        m.pts = {{x, y}, {x + 8, y + 6}};
        qm::core::add_mark(p, 0, std::move(m));
    }
    for (std::size_t i = 0; kind == Kind::pages && i < n; ++i)
        qm::core::add_placed_page(p, 0, 0, static_cast<float>((i * 3) % 80), static_cast<float>((i * 5) % 80), 10,
                                  0.707f);
    const auto text = qm::core::write_project_json(
        qm::core::build_project_record(p, 1920, 1080, "slide", false, {0.707f}, "one.pdf"));
    return text && qm::core::save_project_file(file, *text, pdf, {}).has_value();
}

// `slides` slides of `per` marks (or placed pages), written compactly, each
// record as the array of its values the reader also takes: as many as a
// file within the size limit can hold.
bool write_compact(const fs::path& file, const fs::path& pdf, bool marks, std::size_t slides, std::size_t per,
                   double* mib) {
    std::string out =
        R"({"version":1,"app":"Quillmere","res-w":1920,"res-h":1080,"transition":"slide","ken-burns":false,)"
        R"("pdf-file":"source.pdf","page-aspects":[0.707],"next-id":1000000000,"slides":[)";
    for (std::size_t s = 0; s < slides; ++s) {
        out += s ? ",[[" : "[[";
        for (std::size_t i = 0; !marks && i < per; ++i)
            out += fmt::format("{}[{},0,{},{},10,0.707,[0,0,0,0],{}]", i ? "," : "", i + 1, (i * 3) % 80, (i * 5) % 80,
                               i + 1);
        out += "],[";
        for (std::size_t i = 0; marks && i < per; ++i)
            out += fmt::format("{}[{},\"Rect\",[[{},{}],[{},{}]],[1,0,0],3,1,false,[1,1,1],0,0,0.2,24,false,\"\"]",
                               i ? "," : "", i + 2, (i * 7) % 90, (i * 13) % 85, (i * 7) % 90 + 8, (i * 13) % 85 + 6);
        out += "]]";
    }
    out += "]}";
    *mib = static_cast<double>(out.size()) / (1 << 20);
    return qm::core::save_project_file(file, out, pdf, {}).has_value();
}

std::optional<Run> run_once(const fs::path& program, const fs::path& project, std::size_t max_mb, int timeout_s,
                            std::string* status = nullptr) {
    const auto t0 = Clock::now();
    qm::fixtures::DriverHarness h(program, {project.string()});
    if (!h.started()) return std::nullopt;
    if (max_mb > 0) {
        const rlimit lim{max_mb << 20, max_mb << 20};
        (void)::prlimit(h.pid(), RLIMIT_AS, &lim, nullptr);
    }
    // The open's result: the first status line after the one that says it is opening
    // (the project is read off the window's thread, under "Opening …").
    const auto result_line = [&]() -> std::optional<std::string> {
        const std::string err = h.stderr_text();
        for (std::size_t at = err.find("[M5] "); at != std::string::npos; at = err.find("[M5] ", at + 5)) {
            const auto end = err.find('\n', at);
            if (end == std::string::npos) break;
            std::string line = err.substr(at + 5, end - at - 5);
            if (!line.starts_with("Opening ") && !line.starts_with("Đang mở ")) return line;
        }
        return std::nullopt;
    };
    std::optional<std::string> result;
    const auto give_up = Clock::now() + std::chrono::seconds(timeout_s);
    while (!(result = result_line()) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!result) return std::nullopt;
    const double opened = qm::bench::ms_since(t0);
    if (status) *status = *result;
    // The window still: its resident memory no longer moves for a second;
    // read before the driver is asked for anything, as its reply holds the
    // whole project as text.
    Run r;
    r.open_ms = opened;
    double last = -1;
    auto moved = Clock::now();
    while (Clock::now() - t0 < std::chrono::seconds(timeout_s)) {
        const double now = status_mb(h.pid(), "VmRSS:");
        if (std::abs(now - last) > 0.5) {
            last = now;
            moved = Clock::now();
        } else if (Clock::now() - moved > std::chrono::seconds(1)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.rss_mb = status_mb(h.pid(), "VmRSS:");
    r.peak_mb = status_mb(h.pid(), "VmHWM:");
    // The window's picture with the project in it (the reply makes the
    // project's text too: an upper bound of the first picture's time).
    const auto left = std::chrono::seconds(timeout_s) - (Clock::now() - t0);
    const auto asked = Clock::now();
    if (left <= std::chrono::seconds(0) ||
        !h.send(R"({"act":"state"})", std::chrono::duration_cast<std::chrono::milliseconds>(left)))
        return std::nullopt;
    r.picture_ms = opened + qm::bench::ms_since(asked);
    (void)h.close(std::chrono::seconds(60));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path program = fs::path(argv[0]).parent_path() / "quillmere";
    int runs = 3, timeout_s = 180;
    std::size_t max_mb = 0;
    bool limits = false;
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--program" && i + 1 < argc) program = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--max-mb" && i + 1 < argc) max_mb = static_cast<std::size_t>(std::atoll(argv[++i]));
        else if (a == "--timeout" && i + 1 < argc) timeout_s = std::max(1, std::atoi(argv[++i]));
        else if (a == "--limits") limits = true;
        else if (const long n = std::atol(a.c_str()); n > 0) sizes.push_back(static_cast<std::size_t>(n));
    }
    if (sizes.empty()) sizes = {200, 2000, 20000};

    char tmpl[] = "/tmp/qm-bench-crowded-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    const fs::path pdf = dir / "one.pdf";
    if (!qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1))) return 1;

    struct Case {
        std::string name;
        Kind kind;
        std::size_t n;
    };
    std::vector<Case> cases{{"empty", Kind::empty, 0}};
    for (std::size_t n : sizes) cases.push_back({fmt::format("{} marks", n), Kind::marks, n});
    for (std::size_t n : sizes) cases.push_back({fmt::format("{} pages", n), Kind::pages, n});

    std::printf("program: %s\n", program.c_str());
    std::printf("| project | open ms | above empty | picture ms | above empty | RSS MiB | peak MiB | KB per item above empty |\n"
                "|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    Run empty;
    for (const Case& c : cases) {
        const fs::path file = dir / (std::to_string(static_cast<int>(c.kind)) + "-" + std::to_string(c.n) + ".pdfqm");
        if (!write_project(file, pdf, c.kind, c.n)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        std::vector<double> open, picture, rss, peak;
        int failed = 0;
        for (int i = 0; i < runs; ++i) {
            auto r = run_once(program, file, max_mb, timeout_s);
            if (!r) {
                ++failed;
                continue;
            }
            open.push_back(r->open_ms);
            picture.push_back(r->picture_ms);
            rss.push_back(r->rss_mb);
            peak.push_back(r->peak_mb);
        }
        if (open.empty()) {
            std::printf("| %s | did not open within %d s%s | - | - | - | - | - | - |\n", c.name.c_str(), timeout_s,
                        max_mb ? fmt::format(" and {} MB", max_mb).c_str() : "");
            std::fflush(stdout);
            continue;
        }
        Run m{qm::bench::median(open), qm::bench::median(picture), qm::bench::median(rss), qm::bench::median(peak)};
        if (c.kind == Kind::empty) empty = m;
        const std::string per = c.n ? fmt::format("{:.1f}", (m.rss_mb - empty.rss_mb) * 1024 / static_cast<double>(c.n))
                                    : std::string("-");
        std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %s |%s\n", c.name.c_str(), m.open_ms,
                    m.open_ms - empty.open_ms, m.picture_ms, m.picture_ms - empty.picture_ms, m.rss_mb, m.peak_mb,
                    per.c_str(), failed ? fmt::format(" ({} runs failed)", failed).c_str() : "");
        std::fflush(stdout);
    }
    if (limits) {
        std::printf("\n| project within the file's size limit | JSON MiB | open or refusal ms | peak MiB | status |\n"
                    "|---|---|---|---|---|\n");
        struct Limit {
            std::string name;
            bool marks;
            std::size_t slides, per;
        };
        const Limit at_limit[] = {
            {"1 slide of 400,000 marks", true, 1, 400000},
            {"20 slides of 20,000 marks (the project's bound)", true, 20, 20000},
            {"42 slides of 20,000 marks", true, 42, 20000},
            {"20 slides of 20,000 placed pages (the project's bound)", false, 20, 20000},
            {"83 slides of 20,000 placed pages", false, 83, 20000},
        };
        for (const Limit& l : at_limit) {
            const fs::path file = dir / "limit.pdfqm";
            double mib = 0;
            if (!write_compact(file, pdf, l.marks, l.slides, l.per, &mib)) return 1;
            std::string status;
            const auto r = run_once(program, file, max_mb, timeout_s, &status);
            if (!r)
                std::printf("| %s | %.1f | did not end within %d s | - | - |\n", l.name.c_str(), mib, timeout_s);
            else
                std::printf("| %s | %.1f | %.0f (picture %.0f) | %.0f | %s |\n", l.name.c_str(), mib, r->open_ms,
                            r->picture_ms, r->peak_mb, status.c_str());
            std::fflush(stdout);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
