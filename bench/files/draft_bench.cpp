// The draft writer ("save-pdfqm" body: thumbnail, archive with the PDF
// streamed) on a large source PDF, as ratios of time and peak memory against
// plain zlib deflate of the same bytes; and the draft tick's UI-thread share
// (the unsaved test plus collecting the project state) on a large project, as
// a ratio against copying its slides.
//
//   bench_files_drafts [--pdf-mb 100] [--slides 200] [--pages 10] [--marks 50]
//
// Runs offscreen; everything it writes lives in a fresh folder under $TMPDIR.
#include "qm/bench/zlib_reference.hpp"
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/project_files.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"

#include <QApplication>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qm;
using Clock = std::chrono::steady_clock;

namespace {

// Times draft saving in two parts, each beside a reference job run in the same process. First the
// shared editor state is filled with a large project, and the unsaved test and state collection
// are timed against cloning its slides. Then a small project takes its place while the large PDF
// stays, and the archive writer is compared with plain deflate for time and memory. Both parts act
// on that one editor state, so it must be set before each collection. Memory figures come from
// /proc, which ties the program to Linux.
long status_kib(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    // Matches the field name at the start of the line and skips the tab after it; stol then passes
    // over the padding and stops before the unit. "VmHWM:", a tab and "  5120 kB" gives 5120.
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::stol(line.substr(n + 1));
    return -1;
}

// Writing 5 to clear_refs makes the kernel reset VmHWM to the current RSS. The temporary stream is
// closed at the end of the statement, so the reset has been sent when the function returns.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Returns the number after the first occurrence of name. The loop stops one short of the end, so a
// flag given last with no value yields the fallback.
int arg(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

// A valid one-page PDF carrying `megabytes` of mostly incompressible stream
// data in an object of its own, as the images of a real document would.
void write_big_pdf(const fs::path& path, size_t megabytes)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<long> offsets;
    // Notes the offset before writing and numbers the object by how many offsets exist, so call
    // order decides the numbers. The references 2 0 R, 3 0 R and 4 0 R in the bodies below rely on
    // that order.
    const auto obj = [&](const std::string& body) {
        offsets.push_back(static_cast<long>(out.tellp()));
        out << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
    };
    out << "%PDF-1.7\n";
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Contents 4 0 R >>");
    const std::string content = "0 0 1 rg 100 100 400 300 re f";
    obj(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    // Object 5 is written by hand because its body is streamed block by block instead of being
    // held as one string. No page refers to it, so it adds bytes to the file but no drawing work.
    offsets.push_back(static_cast<long>(out.tellp()));
    // Must equal what the loop below writes, one block of 1 << 20 bytes per megabyte: 100 gives
    // 104857600.
    const size_t bytes = megabytes << 20;
    out << offsets.size() << " 0 obj\n<< /Length " << bytes << " >>\nstream\n";
    std::mt19937 rng(1);
    std::string block(1 << 20, '\0');
    const std::string text = "q 1 0 0 1 72 720 cm BT /F1 12 Tf (Quillmere benchmark page) Tj ET Q\n";
    for (size_t mb = 0; mb < megabytes; ++mb) {
        size_t i = 0;
        // The limit is 734003, so the last 4-byte copy starts at 734000 and i ends at 734004, well
        // inside the block. The remaining 314572 bytes are repeated text, which compresses well.
        for (; i < block.size() * 7 / 10; i += 4) {
            const uint32_t r = static_cast<uint32_t>(rng());
            std::memcpy(&block[i], &r, 4);
        }
        for (; i < block.size(); ++i)
            block[i] = text[i % text.size()];
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out << "\nendstream\nendobj\n";
    const long xref = static_cast<long>(out.tellp());
    // The count is one more than the number of objects because entry 0 heads the free list: five
    // objects give "0 6".
    out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, including the space before the newline, because readers
    // find entries by multiplying.
    for (long o : offsets)
        out << fmt::format("{:010d} 00000 n \n", o);
    out << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
}

// A fixed seed gives the same project on each run. The defaults make 2000 placed pages and 10000
// marks of 20 points each.
core::Project big_project(int slides, int pages, int marks)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> pos(0, 100);
    core::Project p = core::new_project();
    p.slides.resize(static_cast<size_t>(slides));
    for (int s = 0; s < slides; ++s) {
        for (int i = 0; i < pages; ++i)
            core::add_placed_page(p, static_cast<size_t>(s), 0, pos(rng), pos(rng), 30, 0.707f);
        for (int m = 0; m < marks; ++m) {
            core::Mark mark;
            // Yields kinds 1 to 9, leaving out the enumerator with value 0.
            mark.kind = static_cast<core::ToolKind>(1 + rng() % 9);
            for (int k = 0; k < 20; ++k)
                mark.pts.push_back({pos(rng), pos(rng)});
            mark.text = core::is_text_kind(mark.kind) ? "A note on this slide." : "";
            core::add_mark(p, static_cast<size_t>(s), std::move(mark));
        }
    }
    return p;
}

// The middle of the sorted times is little affected by a slow first run: with 7 runs it is the
// fourth smallest. runs must be at least 1.
template <typename F>
double median_seconds(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        t.push_back(seconds_since(start));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int pdf_mb = arg(argc, argv, "--pdf-mb", 100);
    const int slides = arg(argc, argv, "--slides", 200);
    const int pages = arg(argc, argv, "--pages", 10);
    const int marks = arg(argc, argv, "--marks", 50);
    // Qt gets its own argument list, so the benchmark's flags never reach it. QApplication keeps
    // using argc and argv, so both must outlive app.
    static char a0[] = "bench_files_drafts", a1[] = "-platform", a2[] = "offscreen";
    static char* qt_argv[] = {a0, a1, a2, nullptr};
    int qt_argc = 3;
    QApplication app(qt_argc, qt_argv);
    auto window = ui::AppWindow::create();
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", window.error().c_str());
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / fmt::format("quillmere-draft-bench-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path pdf = dir / "source.pdf";
    write_big_pdf(pdf, static_cast<size_t>(pdf_mb));

    // The UI-thread share of a tick on the large project.
    auto& st = shell::editor_state();
    st.project = big_project(slides, pages, marks);
    st.pdf_path = pdf;
    st.history.revision = 2;
    st.saved_revision = 1;
    // Taken once the project is complete. Dropping a mark from this copy leaves st.project whole,
    // so with the defaults the last slide has 50 marks against 49 saved. This needs at least one
    // slide and one mark.
    st.saved_slides = core::clone_slides(st.project);
    st.saved_slides->back().marks.pop_back();  // differs at the very end: the whole list is compared
    const fs::path draft = dir / "source.pdfqm.autosave";
    std::optional<files::SaveJob> job;
    const double tick_s = median_seconds(7, [&] {
        if (files::is_dirty())
            job = *files::collect_project_state(window->bridge(), draft);
    });
    std::vector<core::Slide> copy;
    const double clone_s = median_seconds(7, [&] { copy = core::clone_slides(st.project); });
    // Timed on its own to show how much of the tick goes to the comparison and how much to
    // collecting.
    const double dirty_s = median_seconds(7, [&] { (void)files::is_dirty(); });
    std::printf("tick UI part (%d slides x %d pages x %d marks): %.2f ms (unsaved test %.2f ms) | clone_slides: %.2f ms "
                "(%zu slides) | ratio %.2f\n",
                slides, pages, marks, tick_s * 1e3, dirty_s * 1e3, clone_s * 1e3, copy.size(), tick_s / clone_s);

    // The writer on a small project with the large PDF.
    st.project = big_project(3, 2, 4);
    // st.pdf_path still names the large file, so the PDF's bytes dominate what the writer handles.
    auto small = files::collect_project_state(window->bridge(), draft);
    // The order matters: read the current RSS, reset the peak, run the job, then read the peak. An
    // RSS of 100000 KiB and a later peak of 130000 KiB report as +30000.
    long rss0 = status_kib("VmRSS:");
    reset_peak();
    auto t = Clock::now();
    auto written = files::write_project(*small);
    const double write_s = seconds_since(t);
    const long write_peak = status_kib("VmHWM:") - rss0;
    if (!written) {
        std::fprintf(stderr, "draft writer: %s\n", written.error().c_str());
        return 1;
    }
    // Taken afresh, because the writer may have left the process larger than it was before.
    rss0 = status_kib("VmRSS:");
    reset_peak();
    // The reference compresses the project's JSON and the same PDF, matching the main contents of
    // the draft.
    const double deflate_s =
        bench::deflate_reference(*core::write_project_json(*small->record), pdf, dir / "ref.deflate").seconds;
    const long deflate_peak = status_kib("VmHWM:") - rss0;
    // The last figure divides KiB by KiB: for a 100 MiB PDF, a peak of 10240 gives 0.100. A writer
    // holding the whole PDF in memory would come out near 1 or above.
    std::printf("draft writer (%d MiB PDF): %.3f s, peak +%ld KiB | zlib deflate: %.3f s, peak +%ld KiB | "
                "time ratio %.2f, peak over the PDF %.3f\n",
                pdf_mb, write_s, write_peak, deflate_s, deflate_peak, write_s / deflate_s,
                static_cast<double>(write_peak) / (static_cast<double>(pdf_mb) * 1024.0));
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing after the results are printed.
    fs::remove_all(dir, ec);
    return 0;
}
