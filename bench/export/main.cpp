// qm_bench_export [slides]: exports a deck of 16:9 slides (each one page of a
// generated 50-page 16:9 document plus marks) at 1920 × 1080 as PNG and as
// JPEG, and in the same run renders the same pages with `pdftoppm -png` /
// `-jpeg -jpegopt quality=92 -scale-to 1920` and `mutool draw -w 1920`,
// printing the ratios. Then: peak RSS of an export at 7680 × 4320 with 10 and
// with 50 slides (each in a child process), compose milliseconds per slide,
// and milliseconds per transition frame.
#include <qm/export/compositor.hpp>
#include <qm/export/slide_images.hpp>
#include <qm/export/text_fonts.hpp>
#include <qm/export/transitions.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qm;

// Measures the slide exporter against external PDF renderers on shared input. One generated PDF
// and a list of slides over it are built first; the exporter gets both, while the external tools
// get only the PDF, cut to the pages the slides use. Timings are wall clock taken around whole
// calls or whole child processes. For memory, the program starts itself again with a special first
// argument, and that child does a single export and exits. Results are printed as they arrive, and
// a failed export ends the run with a nonzero status.
extern char** environ;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Builds page content directly as PDF operators: a filled box, a diagonal line, text and a row of
// squares. At 960 × 540 points, a width of 1920 pixels is exactly twice the page size, giving 1080
// rows.
std::string deck_pdf(int pages) {
    std::vector<fixtures::PageSpec> specs(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        auto& p = specs[static_cast<size_t>(i)];
        p.size = {960, 540};
        // The red component depends on the page index, from 0 on page 0 to 6/7 on page 6 and then
        // round again, so neighbouring pages differ.
        std::string c = fmt::format("{} 0.3 0.6 rg 40 40 420 260 re f ", (i % 7) / 7.0);
        c += "0 0 0 RG 1.5 w 40 500 m 920 320 l S 0.2 0.2 0.2 rg ";
        // Baselines step down by 22 points from 480 to 194 (480 - 13 * 22), which keeps all 14
        // lines on the page.
        for (int line = 0; line < 14; ++line)
            c += fmt::format("BT /F1 16 Tf 500 {} Td (Slide {} line {} of the benchmark deck text) Tj ET ",
                             480 - line * 22, i + 1, line + 1);
        // Squares 12 points wide start every 20 points, from x = 40 to x = 820. Red cycles through
        // 5 values and green through 3, giving 15 colours.
        for (int k = 0; k < 40; ++k)
            c += fmt::format("{} {} {} rg {} {} 12 12 re f ", (k % 5) / 5.0, (k % 3) / 3.0, 0.5, 40 + k * 20, 20);
        p.content = std::move(c);
    }
    return fixtures::build_pdf(specs);
}

// Gives each slide one full-width page and the same four marks: a pen stroke, an arrow, a
// rectangle and a note. The page is the only thing that varies, so cost per slide stays comparable
// as n changes.
std::vector<core::Slide> deck_slides(int n) {
    std::vector<core::Slide> slides(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& s = slides[static_cast<size_t>(i)];
        core::PlacedPage page;
        // The document has 50 pages, so the index wraps: slide 49 shows page 49 and slide 50 shows
        // page 0 again.
        page.page = static_cast<uint32_t>(i % 50);
        page.x = 0;
        page.y = 0;
        page.w = 100;
        page.aspect = 16.0f / 9.0f;
        s.items.push_back(page);
        core::Mark pen;
        pen.kind = core::ToolKind::Pen;
        // Forty points one unit apart trace a sine wave from x = 10 to x = 49, with y between 50
        // and 70, so the stroke is a curve of many short segments.
        for (int k = 0; k < 40; ++k) pen.pts.push_back({10.0f + k, 60.0f + 10.0f * std::sin(k * 0.4f)});
        s.marks.push_back(pen);
        core::Mark arrow;
        arrow.kind = core::ToolKind::Arrow;
        arrow.pts = {{60, 80}, {85, 55}};
        arrow.arrows = 1;
        s.marks.push_back(arrow);
        core::Mark rect;
        rect.kind = core::ToolKind::Rect;
        rect.pts = {{5, 5}, {30, 25}};
        s.marks.push_back(rect);
        core::Mark note;
        note.kind = core::ToolKind::Note;
        note.pts = {{70, 10}, {90, 25}};
        note.color = {1, 0.9f, 0.5f};
        note.text = "Ghi chú cho slide này: xem lại số liệu";
        s.marks.push_back(note);
    }
    return slides;
}

// Runs a program found through PATH and returns its wall time in milliseconds, process start
// included. A failed spawn, a death by signal or a nonzero exit gives -1, so a tool that is not
// installed shows as a negative figure and the benchmark goes on.
double run_tool(std::vector<std::string> args) {
    std::vector<char*> argv;
    // argv borrows the strings' own buffers, so args must stay alive and unchanged until the spawn
    // call has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms_since(t) : -1;
}

// Child: export `slides` slides at 7680 × 4320 as PNG; the parent reads its peak RSS.
int rss_child(const fs::path& pdf, int slides, const fs::path& out) {
    // Exit codes 2 and 3 tell a font failure from an export failure when the child is run by hand;
    // peak_rss_kb turns both into -1.
    auto fonts = exporter::load_export_fonts();
    if (!fonts) return 2;
    auto n = exporter::export_slide_images(pdf.string(), deck_slides(slides), 7680, 4320, *fonts, out, false, false, {});
    return n ? 0 : 3;
}

// A fresh process is needed because ru_maxrss is a high-water mark over a process's life: measured
// here, it would include earlier exports. wait4 returns the usage of this one child, in KiB on
// Linux. Unlike run_tool, this spawns self as a path without searching PATH.
long peak_rss_kb(const char* self, const fs::path& pdf, int slides, const fs::path& out) {
    std::vector<std::string> args = {self, "--rss-child", pdf.string(), std::to_string(slides), out.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ru.ru_maxrss : -1;
}

} // namespace

int main(int argc, char** argv) {
    // Handled before any fixture is built, so the child's peak holds the export and not the
    // generation of a deck.
    if (argc == 5 && std::string(argv[1]) == "--rss-child") return rss_child(argv[2], std::atoi(argv[3]), argv[4]);
    // Text that is not a number reads as 0 and is raised to 1, so later divisions by n are
    // defined.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    fixtures::TempDir dir("qm-bench-export");
    const auto pdf = dir.path() / "deck.pdf";
    if (!fixtures::write_pdf(pdf, deck_pdf(50))) return 1;
    auto fonts = exporter::load_export_fonts();
    if (!fonts) return 1;
    const auto slides = deck_slides(n);
    // Last page for the external tools, capped at the document's length: 20 slides give "20", 80
    // give "50".
    const std::string last = std::to_string(std::min(n, 50));

    if (argc > 2 && std::string(argv[2]) == "--jpeg-only") {  // for profiling the JPEG path alone
        auto r = exporter::export_slide_images(pdf.string(), slides, 1920, 1080, *fonts, dir.path() / "j", true, true, {});
        return r ? 0 : 1;
    }
    auto t = Clock::now();
    auto png = exporter::export_slide_images(pdf.string(), slides, 1920, 1080, *fonts, dir.path() / "png", false,
                                             false, {});
    const double png_ms = ms_since(t);
    // Split of the JPEG export: composing (up to the odd progress step) and
    // encoding, writing and syncing (up to the even one).
    double in_compose = 0, in_write = 0;
    // Start of the interval being measured. The first callback (done = 1) adds the time since here
    // to in_compose, the second (done = 2) adds the time since the first to in_write, and so on.
    auto step = Clock::now();
    t = Clock::now();
    auto jpg = exporter::export_slide_images(pdf.string(), slides, 1920, 1080, *fonts, dir.path() / "jpg", true, true,
                                             [&](uint64_t done, uint64_t) {
                                                 (done % 2 ? in_compose : in_write) += ms_since(step);
                                                 // Restarting the clock at each callback keeps the
                                                 // intervals from overlapping, so the two sums
                                                 // together stay within jpg_ms.
                                                 step = Clock::now();
                                             });
    const double jpg_ms = ms_since(t);
    if (!png || !jpg) {
        fmt::print(stderr, "export failed: {}\n", !png ? png.error() : jpg.error());
        return 1;
    }
    // The folder has to exist before the tools run, since they are only given file names inside
    // it.
    fs::create_directories(dir.path() / "ref");
    const double pp_png = run_tool({"pdftoppm", "-png", "-scale-to", "1920", "-l", last, pdf.string(),
                                    (dir.path() / "ref" / "p").string()});
    const double pp_jpg = run_tool({"pdftoppm", "-jpeg", "-jpegopt", "quality=92", "-scale-to", "1920", "-l", last,
                                    pdf.string(), (dir.path() / "ref" / "j").string()});
    // mutool replaces %d with the page number, so each page gets a file of its own.
    const double mu_png = run_tool({"mutool", "draw", "-q", "-w", "1920", "-o",
                                    (dir.path() / "ref" / "m%d.png").string(), pdf.string(), "1-" + last});
    fmt::print("{} slides at 1920x1080 (pages + marks), wall ms\n", n);
    fmt::print("  PNG  export {:8.0f}   pdftoppm -png  {:8.0f}  ratio {:5.2f}   mutool draw {:8.0f}  ratio {:5.2f}\n",
               png_ms, pp_png, png_ms / pp_png, mu_png, png_ms / mu_png);
    fmt::print("  JPEG export {:8.0f}   pdftoppm -jpeg {:8.0f}  ratio {:5.2f}   (compose {:.0f}, encode+write+sync {:.0f})\n",
               jpg_ms, pp_jpg, jpg_ms / pp_jpg, in_compose, in_write);

    // Compose alone, per slide.
    t = Clock::now();
    std::vector<size_t> all;
    for (size_t i = 0; i < slides.size(); ++i) all.push_back(i);
    double compose_total = 0;
    // Passing a single index per call makes every slide pay the full cost of a separate compose
    // call.
    for (size_t i = 0; i < slides.size(); ++i) {
        const auto c = Clock::now();
        auto b = exporter::compose_slides(pdf.string(), slides, {i}, 1920, 1080, *fonts);
        compose_total += ms_since(c);
        if (!b) return 1;
    }
    fmt::print("  compose {:.1f} ms per slide at 1920x1080 (open, lock and close included)\n", compose_total / n);

    // Peak memory of large exports: on-demand composing keeps it flat.
    const long rss10 = peak_rss_kb(argv[0], pdf, 10, dir.path() / "rss10");
    // Same frame size with five times the slides, so growth shows what is kept per slide. For
    // scale, one 7680 × 4320 frame at 4 bytes per pixel is about 127 MB.
    const long rss50 = peak_rss_kb(argv[0], pdf, 50, dir.path() / "rss50");
    fmt::print("  peak RSS at 7680x4320: 10 slides {:.0f} MB, 50 slides {:.0f} MB, growth {:.0f} MB\n", rss10 / 1024.0,
               rss50 / 1024.0, (rss50 - rss10) / 1024.0);

    // Transition frames.
    auto b1 = exporter::compose_slide_by_index(pdf.string(), slides, 0, 1920, 1080, *fonts).value();
    auto b2 = exporter::compose_slide_by_index(pdf.string(), slides, 1, 1920, 1080, *fonts).value();
    // One output bitmap is reused for all frames, which leaves its allocation out of the timings.
    auto out = exporter::make_white_bitmap(1920, 1080).value();
    for (const char* id : {"slide", "fade", "zoom", "cube"}) {
        const int frames = 30;
        t = Clock::now();
        // Dividing by frames - 1 makes progress run from 0/29 = 0 to 29/29 = 1, so both end states
        // are included in the average.
        for (int f = 0; f < frames; ++f) exporter::transition_frame(id, b1, b2, f / float(frames - 1), 1, out);
        fmt::print("  transition {:<5} {:6.2f} ms per frame at 1920x1080\n", id, ms_since(t) / frames);
    }
    auto c1 = exporter::compose_slide_by_index(pdf.string(), slides, 0, 560, 315, *fonts).value();
    auto c2 = exporter::compose_slide_by_index(pdf.string(), slides, 1, 560, 315, *fonts).value();
    auto small = exporter::make_white_bitmap(560, 315).value();
    t = Clock::now();
    // Odd frames turn one way and even frames the other, so the average covers both directions.
    for (int f = 0; f < 200; ++f) exporter::cube_transition_frame(c1, c2, 560, 315, f / 199.0f, f % 2 ? 1 : -1, small);
    fmt::print("  cube 560x315 {:6.3f} ms per frame\n", ms_since(t) / 200);
    return 0;
}
