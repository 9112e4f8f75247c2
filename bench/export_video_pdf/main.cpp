// qm_bench_video_pdf: (1) an MP4 of 20 slides at 1920 × 1080 (1800 frames)
// against `ffmpeg` encoding the same 1800 frames from raw yuv420p (decoded from
// our file beforehand, untimed) with the same preset, bitrate, GOP and rate,
// once with its own choice of threads and once with the export's (like for like);
// (2) peak RSS of MP4 exports of 20 and 60 slides, each in a child process;
// (3) a vector PDF of 100 slides placing 100 distinct pages of a 500-page
// document, with text marks, against `qpdf --empty --pages src.pdf 1-100`,
// once with Helvetica pages and once with pages sharing one embedded font;
// and the sample's 12 pages placed on each of 12 slides (and one per slide) against qpdf's copy
// of those 12 pages. Sizes are compared without the marks' own bytes.
// `qm_bench_video_pdf pdf` runs (3) alone; QM_BENCH_KEEP=folder keeps each
// case's PDFs there. `qm_bench_video_pdf mp4 [runs] [keep-folder]` runs (2) and then (1) `runs`
// times (default 5) and prints the ratio's min/median/max; with a folder, the
// first video is copied there (to compare frames between builds). `qm_bench_video_pdf once [file] [slides]`
// makes one MP4 (20 slides) and nothing else, to run under a profiler.
#include <qm/export/embedded_fonts.hpp>
#include <qm/export/mp4.hpp>
#include <qm/export/text_fonts.hpp>
#include <qm/export/vector_pdf.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qm;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<core::Slide> slides_of(int n, bool text) {
    std::vector<core::Slide> slides(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        core::PlacedPage p;
        p.page = static_cast<uint32_t>(i % 100);
        p.w = 60, p.x = 20, p.y = 5, p.aspect = 595.0f / 842.0f * 1.0f;
        slides[static_cast<size_t>(i)].items = {p};
        core::Mark m;
        m.kind = text ? core::ToolKind::Note : core::ToolKind::Arrow;
        m.pts = {{70, 60}, {95, 90}};
        m.arrows = 1;
        m.text = fmt::format("Ghi chú số {} — kiểm tra tiếng Việt", i + 1);
        slides[static_cast<size_t>(i)].marks = {m};
    }
    return slides;
}

double peak_rss_mb(const std::string& src, int n, const fs::path& out) {
    pid_t pid = fork();
    if (pid == 0) {
        auto fonts = exporter::load_export_fonts();
        auto r = exporter::export_mp4(src, slides_of(n, false), 1920, 1080, *fonts, out, {});
        _exit(r ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

long size_of(const fs::path& p) {
    std::error_code ec;
    auto s = fs::file_size(p, ec);
    return ec ? -1 : static_cast<long>(s);
}

exporter::PdfExportOptions pdf_options() {
    exporter::PdfExportOptions options;
    auto r = fonts::be_vietnam_pro_regular();
    auto b = fonts::be_vietnam_pro_bold();
    options.fonts = std::pair{std::make_shared<const std::vector<uint8_t>>(r.begin(), r.end()),
                              std::make_shared<const std::vector<uint8_t>>(b.begin(), b.end())};
    return options;
}

// The stored bytes of the two text faces' font files in a deck.
long face_bytes(const fs::path& deck) {
    QPDF pdf;
    pdf.processFile(deck.string().c_str());
    std::map<QPDFObjGen, long> files;
    for (auto& obj : pdf.getAllObjects()) {
        if (!obj.isDictionary() || !obj.getKey("/FontName").isName()) continue;
        if (obj.getKey("/FontName").getName().find("BeVietnamPro-BVP-") == std::string::npos) continue;
        QPDFObjectHandle file = obj.getKey("/FontFile2");
        if (file.isStream()) files[file.getObjGen()] = static_cast<long>(file.getRawStreamData()->getSize());
    }
    long n = 0;
    for (const auto& [og, size] : files) n += size;
    return n;
}

// The vector PDF of `slides` against `qpdf --empty --pages src <range>` (the
// same distinct pages), in this run. The marks' own bytes (their operators
// and the embedded text faces) are what the same deck without marks saves.
void pdf_case(const char* label, const fs::path& src, const std::vector<core::Slide>& slides, const std::string& range,
              const fs::path& dir, const char* keep) {
    const auto out = dir / "deck.pdf";
    const auto t0 = Clock::now();
    auto done = exporter::export_vector_pdf(src.string(), slides, pdf_options(), out);
    const double ours = seconds_since(t0);
    if (!done) {
        fmt::print("pdf {}: failed: {}\n", label, done.error());
        return;
    }
    auto bare = slides;
    for (auto& s : bare) s.marks.clear();
    const auto plain = dir / "plain.pdf";
    if (auto r = exporter::export_vector_pdf(src.string(), bare, pdf_options(), plain); !r) {
        fmt::print("pdf {}: failed without marks: {}\n", label, r.error());
        return;
    }
    const auto q = dir / "qpdf.pdf";
    const auto t1 = Clock::now();
    std::system(fmt::format("qpdf --empty --pages '{}' {} -- '{}'", src.string(), range, q.string()).c_str());
    const double theirs = seconds_since(t1);
    const long size = size_of(out), marks = size_of(out) - size_of(plain), reference = size_of(q);
    // The two text faces are written whole into every deck, with or without
    // text marks, so the deck without marks still holds them: they are the
    // marks' bytes too.
    const long faces = face_bytes(plain);
    fmt::print("pdf {}: ours {:.3f} s, qpdf {:.3f} s, time ratio {:.2f} (goal <= 1); size {} B of which marks {} B "
               "and text faces {} B, qpdf {} B, source {} B: (size - marks - faces) ÷ qpdf {:.2f} (goal <= 1.1), "
               "(size - marks) ÷ qpdf {:.2f}, ÷source {:.2f}\n",
               label, ours, theirs, ours / theirs, size, marks, faces, reference, size_of(src),
               double(size - marks - faces) / double(reference), double(size - marks) / double(reference),
               double(size) / double(size_of(src)));
    if (keep && *keep) {
        static int n = 0;
        ++n;
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& f : {out, plain, q})
            fs::copy_file(f, fs::path(keep) / fmt::format("{}-{}", n, f.filename().string()),
                          fs::copy_options::overwrite_existing, ec);
    }
}

// Every slide holds all `pages` pages of the source, as small tiles.
std::vector<core::Slide> all_pages_on_each(int slides, int pages) {
    std::vector<core::Slide> out(static_cast<size_t>(slides));
    for (auto& slide : out) {
        for (int p = 0; p < pages; ++p) {
            core::PlacedPage pp;
            pp.page = static_cast<uint32_t>(p);
            pp.w = 20, pp.x = float(p % 4) * 24 + 2, pp.y = float(p / 4) * 30 + 2, pp.aspect = 1.414f;
            slide.items.push_back(pp);
        }
        core::Mark m;
        m.kind = core::ToolKind::Highlighter;
        m.pts = {{10, 50}, {90, 52}};
        m.width = 24, m.opacity = 0.35f, m.color = {1, 0.85f, 0};
        slide.marks = {m};
    }
    return out;
}

// Slide i holds page i alone, nearly filling it, with a highlighter.
std::vector<core::Slide> one_page_each(int pages) {
    std::vector<core::Slide> out(static_cast<size_t>(pages));
    for (int p = 0; p < pages; ++p) {
        core::PlacedPage pp;
        pp.page = static_cast<uint32_t>(p);
        pp.w = 90, pp.x = 5, pp.y = 2, pp.aspect = 1.414f;
        out[static_cast<size_t>(p)].items = {pp};
        core::Mark m;
        m.kind = core::ToolKind::Highlighter;
        m.pts = {{10, 50}, {90, 52}};
        m.width = 24, m.opacity = 0.35f, m.color = {1, 0.85f, 0};
        out[static_cast<size_t>(p)].marks = {m};
    }
    return out;
}

struct Mp4Run {
    std::uint64_t frames = 0;
    double ours = 0, theirs = 0;          // wall seconds
    double ours_cpu = 0, theirs_cpu = 0;  // user + system seconds, every thread
    double theirs_rss = 0;                // MB
    // ffmpeg again with as many frame threads as the export uses: like for like.
    double theirs_same = 0, theirs_same_rss = 0;
};

double cpu_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// `ffmpeg` with these arguments, waited for; its own resource use.
rusage run_ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), "ffmpeg");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    rusage usage{};
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    wait4(pid, &status, 0, &usage);
    return usage;
}

// One MP4 of 20 slides, then ffmpeg encoding the same frames (decoded from
// ours, untimed). The video is kept at `keep` when given. CPU times are given
// beside wall times: on a loaded machine they move far less.
std::optional<Mp4Run> mp4_run(const fs::path& src, const fs::path& dir, const fs::path& keep) {
    auto fonts = exporter::load_export_fonts();
    const auto video = dir / "v.mp4";
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    auto frames = exporter::export_mp4(src.string(), slides_of(20, false), 1920, 1080, *fonts, video, {});
    const double ours = seconds_since(t0);
    getrusage(RUSAGE_SELF, &after);
    if (!frames) {
        fmt::print("mp4 failed: {}\n", frames.error());
        return std::nullopt;
    }
    if (!keep.empty()) fs::copy_file(video, keep / "v.mp4", fs::copy_options::overwrite_existing);
    const auto raw = dir / "frames.yuv";
    run_ffmpeg({"-v", "error", "-y", "-i", "file:" + video.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p",
                raw.string()});
    auto encode = [&](std::vector<std::string> threads) {
        std::vector<std::string> args{"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080",
                                      "-r", "30", "-i", raw.string(), "-c:v", "libx264", "-preset", "veryfast", "-b:v",
                                      "8000000", "-g", "60", "-r", "30"};
        args.insert(args.end(), threads.begin(), threads.end());
        args.push_back((dir / "ff.mp4").string());
        return run_ffmpeg(args);
    };
    const auto t1 = Clock::now();
    const rusage theirs = encode({});
    const double theirs_wall = seconds_since(t1);
    const auto t2 = Clock::now();
    const rusage same = encode(
        {"-threads", std::to_string(exporter::mp4_encoder_threads(std::thread::hardware_concurrency()))});
    const double same_wall = seconds_since(t2);
    fs::remove(raw);
    return Mp4Run{*frames,
                  ours,
                  theirs_wall,
                  cpu_seconds(after) - cpu_seconds(before),
                  cpu_seconds(theirs),
                  static_cast<double>(theirs.ru_maxrss) / 1024.0,
                  same_wall,
                  static_cast<double>(same.ru_maxrss) / 1024.0};
}

} // namespace

int main(int argc, char** argv) {
    fixtures::TempDir dir;
    const auto src = dir.path() / "src.pdf";
    if (!fixtures::write_pdf(src, fixtures::pages(500))) return 1;
    // `once [file] [slides]`: one MP4 (20 slides) and its time, nothing else (for a profiler).
    if (argc > 1 && std::string_view(argv[1]) == "once") {
        auto fonts = exporter::load_export_fonts();
        const fs::path video = argc > 2 ? fs::path(argv[2]) : dir.path() / "v.mp4";
        const int slides = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
        const auto t0 = Clock::now();
        auto frames = exporter::export_mp4(src.string(), slides_of(slides, false), 1920, 1080, *fonts, video, {});
        if (!frames) {
            fmt::print("mp4 failed: {}\n", frames.error());
            return 1;
        }
        fmt::print("mp4 {} slides: {} frames in {:.2f} s\n", slides, *frames, seconds_since(t0));
        return 0;
    }
    const bool mp4_only = argc > 1 && std::string_view(argv[1]) == "mp4";
    const bool pdf_only = argc > 1 && std::string_view(argv[1]) == "pdf";

    // (2) first, before any thread exists in this process.
    if (!pdf_only) {
    const double rss20 = peak_rss_mb(src.string(), 20, dir.path() / "m20.mp4");
    const double rss60 = peak_rss_mb(src.string(), 60, dir.path() / "m60.mp4");
    fmt::print("mp4 peak RSS: 20 slides {:.1f} MB, 60 slides {:.1f} MB, growth {:.1f} MB (goal < 50)\n", rss20, rss60,
               rss60 - rss20);

    // (1)
    const int runs = mp4_only && argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const fs::path keep = mp4_only && argc > 3 ? fs::path(argv[3]) : fs::path();
    std::vector<double> ratios, cpu_ratios, same_ratios;
    double ffmpeg_rss = 0, ffmpeg_same_rss = 0;
    for (int r = 0; r < runs; ++r) {
        auto run = mp4_run(src, dir.path(), r == 0 ? keep : fs::path());
        if (!run) return 1;
        ratios.push_back(run->theirs / run->ours);
        cpu_ratios.push_back(run->theirs_cpu / run->ours_cpu);
        ffmpeg_rss = std::max(ffmpeg_rss, run->theirs_rss);
        ffmpeg_same_rss = std::max(ffmpeg_same_rss, run->theirs_same_rss);
        same_ratios.push_back(run->theirs_same / run->ours);
        fmt::print("mp4 20 slides: {} frames, ours {:.2f} s ({:.1f} frames/s, CPU {:.1f} s), ffmpeg {:.2f} s "
                   "({:.1f} frames/s, CPU {:.1f} s), ratio {:.2f} (goal >= 0.9), CPU ratio {:.2f}\n",
                   run->frames, run->ours, double(run->frames) / run->ours, run->ours_cpu, run->theirs,
                   double(run->frames) / run->theirs, run->theirs_cpu, run->theirs / run->ours,
                   run->theirs_cpu / run->ours_cpu);
        fmt::print("  ffmpeg with the export's {} frame threads: {:.2f} s, ratio {:.2f}\n",
                   exporter::mp4_encoder_threads(std::thread::hardware_concurrency()), run->theirs_same,
                   run->theirs_same / run->ours);
        std::fflush(stdout);
    }
    fmt::print("ffmpeg's own peak RSS encoding the same frames: {:.1f} MB; with the export's frame threads {:.1f} MB\n",
               ffmpeg_rss, ffmpeg_same_rss);
    if (runs > 1) {
        std::sort(ratios.begin(), ratios.end());
        std::sort(cpu_ratios.begin(), cpu_ratios.end());
        fmt::print("mp4 ratio over {} runs: min {:.2f} / median {:.2f} / max {:.2f}; CPU-time ratio min {:.2f} / "
                   "median {:.2f} / max {:.2f}\n",
                   runs, ratios.front(), ratios[ratios.size() / 2], ratios.back(), cpu_ratios.front(),
                   cpu_ratios[cpu_ratios.size() / 2], cpu_ratios.back());
        std::sort(same_ratios.begin(), same_ratios.end());
        fmt::print("mp4 ratio against ffmpeg with the same frame threads: min {:.2f} / median {:.2f} / max {:.2f}\n",
                   same_ratios.front(), same_ratios[same_ratios.size() / 2], same_ratios.back());
    }
    if (mp4_only) return 0;
    }

    // (3)
    // QM_BENCH_KEEP names a folder that receives each case's files.
    const char* keep_pdfs = std::getenv("QM_BENCH_KEEP");
    pdf_case("100 slides, Helvetica pages", src, slides_of(100, true), "1-100", dir.path(), keep_pdfs);
    auto bytes = fonts::be_vietnam_pro_regular();
    const auto shared = dir.path() / "shared.pdf";
    if (!fixtures::write_pdf(shared, fixtures::pages_sharing_font_file(
                                         500, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))))
        return 1;
    pdf_case("100 slides, pages sharing one embedded font", shared, slides_of(100, true), "1-100", dir.path(), keep_pdfs);
#ifdef QM_SAMPLE_PDF
    const fs::path sample = QM_SAMPLE_PDF;
    if (fs::exists(sample)) {
        pdf_case("the sample's 12 pages on each of 12 slides", sample, all_pages_on_each(12, 12), "1-12", dir.path(), keep_pdfs);
        pdf_case("the sample's 12 pages, one per slide", sample, one_page_each(12), "1-12", dir.path(), keep_pdfs);
    }
#endif
    return 0;
}
