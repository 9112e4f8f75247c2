// Saves and loads a 100-slide project with a large source PDF and reports
// time and peak memory as ratios against plain zlib over the same bytes, then
// measures what a full undo history of that project holds.
//
//   bench_core_save_load [--pdf-mb N] [--slides N]
//
// Everything it makes lives in a fresh folder under $TMPDIR and is removed.
#include "qm/core/archive.hpp"
#include "qm/core/history.hpp"
#include "qm/bench/zlib_reference.hpp"
#include "qm/core/project_json.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace qm::core;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the field with its colon, as in "VmRSS:". The substr skips the colon's following
// separator, and stol passes over the padding and stops before the unit. Gives -1 when no line
// starts with the field.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

// Resets the peak resident size so each phase measures its own peak.
void reset_peak() {
    // Writing 5 makes Linux set VmHWM back to the current resident size; without it the load would
    // report the save's peak if that was higher.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Gives each slide 4 placed pages and 12 marks of 60 points, drawn from the caller's generator.
// Page indexes stay below 400, the length of the aspect list main passes to build_project_record.
Project big_project(int slides, std::mt19937& rng) {
    Project p = new_project();
    p.slides.resize(static_cast<size_t>(slides));
    std::uniform_real_distribution<float> pos(0, 100);
    for (int s = 0; s < slides; ++s) {
        for (int i = 0; i < 4; ++i)
            add_placed_page(p, static_cast<size_t>(s), static_cast<uint32_t>(rng() % 400), pos(rng), pos(rng), 30, 0.707f);
        for (int m = 0; m < 12; ++m) {
            Mark mark;
            // Gives kinds 1 to 9; the value 0 is never drawn.
            mark.kind = static_cast<ToolKind>(1 + rng() % 9);
            for (int k = 0; k < 60; ++k) mark.pts.push_back({pos(rng), pos(rng)});
            mark.text = is_text_kind(mark.kind) ? "A note on this slide with a few words." : "";
            add_mark(p, static_cast<size_t>(s), std::move(mark));
        }
    }
    return p;
}

// Mostly incompressible bytes, as in the compressed streams of a real PDF,
// with some repetitive page-description text between them.
void write_big_pdf(const fs::path& path, size_t megabytes, std::mt19937& rng) {
    std::ofstream out(path, std::ios::binary);
    out << "%PDF-1.7\n";
    std::string block(1 << 20, '\0');
    const std::string text = "q 1 0 0 1 72 720 cm BT /F1 12 Tf (Quillmere benchmark page) Tj ET Q\n";
    for (size_t mb = 0; mb < megabytes; ++mb) {
        size_t i = 0;
        // For a block of 1,048,576 bytes the bound is 734,003, so the last 4-byte write starts at
        // 734,000 and the text takes over at 734,004. The bound lies far enough from the block's
        // end for that overrun to stay inside it.
        for (; i < block.size() * 7 / 10; i += 4) {
            uint32_t r = static_cast<uint32_t>(rng());
            std::memcpy(&block[i], &r, 4);
        }
        for (; i < block.size(); ++i) block[i] = text[i % text.size()];
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out << "%%EOF\n";
}

// Reference: inflate of that stream into a file, 8 KiB blocks.
double zlib_inflate_seconds(const fs::path& in_path, const fs::path& out_path) {
    auto t = Clock::now();
    std::ifstream in(in_path, std::ios::binary);
    std::ofstream out(out_path, std::ios::binary);
    z_stream z{};
    // Negative window bits mean raw deflate with no zlib header or checksum, so the input file has
    // to be written that way.
    inflateInit2(&z, -15);
    std::vector<char> ibuf(8192);
    std::vector<unsigned char> obuf(8192);
    int rc = Z_OK;
    // The last read usually comes up short and fails the stream, so gcount decides whether there
    // are still bytes to inflate.
    while (rc != Z_STREAM_END && (in.read(ibuf.data(), static_cast<std::streamsize>(ibuf.size())) || in.gcount() > 0)) {
        z.next_in = reinterpret_cast<Bytef*>(ibuf.data());
        z.avail_in = static_cast<uInt>(in.gcount());
        // A full output buffer may mean more output is waiting for the same input, so inflate runs
        // again before the next read replaces ibuf.
        do {
            z.next_out = obuf.data();
            z.avail_out = static_cast<uInt>(obuf.size());
            rc = inflate(&z, Z_NO_FLUSH);
            out.write(reinterpret_cast<const char*>(obuf.data()),
                      static_cast<std::streamsize>(obuf.size() - z.avail_out));
        } while (z.avail_out == 0 && rc == Z_OK);
    }
    inflateEnd(&z);
    return seconds_since(t);
}

} // namespace

int main(int argc, char** argv) {
    size_t pdf_mb = 100;
    int slides = 100;
    // Options are read in pairs: an unknown name is skipped with its value, and a lone last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pdf-mb") == 0) pdf_mb = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--slides") == 0) slides = std::stoi(argv[i + 1]);
    }
    const char* tmp = std::getenv("TMPDIR");
    fs::path dir = fs::path(tmp ? tmp : "/tmp") / fmt::format("quillmere-bench-{}", ::getpid());
    fs::create_directories(dir);

    // The fixed seed repeats the same input between runs. The project draws from the generator
    // before the PDF does, so another slide count also changes the PDF's random bytes.
    std::mt19937 rng(1);
    Project project = big_project(slides, rng);
    std::vector<float> aspects(400, 0.707f);
    auto json = write_project_json(build_project_record(project, 1920, 1080, "slide", false, aspects, "bench.pdf"));
    if (!json) {
        std::fprintf(stderr, "write_project_json: %s\n", json.error().c_str());
        return 1;
    }
    fs::path pdf = dir / "source.pdf";
    write_big_pdf(pdf, pdf_mb, rng);
    const std::string thumb(40000, 'T');
    std::printf("project: %d slides, project.json %zu bytes, source.pdf %zu MiB\n", slides, json->size(), pdf_mb);

    // Save (streams the PDF from its file).
    fs::path target = dir / "bench.pdfqm";
    // The baseline for the peak: with 50,000 KiB resident here and a high-water mark of 58,000
    // after the save, the save is charged 8,000.
    long rss0 = status_kib("VmRSS:");
    reset_peak();
    auto t = Clock::now();
    auto saved = save_project_file(target, *json, pdf,
                                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(thumb.data()), thumb.size()));
    double save_s = seconds_since(t);
    long save_peak = status_kib("VmHWM:") - rss0;
    if (!saved) {
        std::fprintf(stderr, "save: %s\n", saved.error().c_str());
        return 1;
    }
    // Runs after the save's peak is read, so it adds nothing to that figure. The file it is given
    // is inflated again as the load's reference.
    const auto reference = qm::bench::deflate_reference(*json, pdf, dir / "ref.deflate");
    const double deflate_s = reference.seconds;
    const size_t ref_bytes = reference.bytes;
    std::printf("save: %.3f s, peak +%ld KiB, file %ju bytes | zlib deflate: %.3f s, %zu bytes | ratio %.2f\n", save_s,
                save_peak, static_cast<uintmax_t>(fs::file_size(target)), deflate_s, ref_bytes, save_s / deflate_s);

    // Load (streams the PDF out).
    fs::path root = dir / "root";
    rss0 = status_kib("VmRSS:");
    reset_peak();
    t = Clock::now();
    auto loaded = load_project_file(target, root);
    double load_s = seconds_since(t);
    long load_peak = status_kib("VmHWM:") - rss0;
    if (!loaded) {
        std::fprintf(stderr, "load: %s\n", loaded.error().c_str());
        return 1;
    }
    t = Clock::now();
    auto record = read_project_json(loaded->project_json);
    // A record that cannot be read becomes an empty project; the check below then prints a warning
    // and the run goes on.
    Project back = record ? slides_from_record(*record) : Project{};
    double parse_s = seconds_since(t);
    // Only the load's own time is set against this; reading project.json is reported apart from
    // the ratio.
    double inflate_s = zlib_inflate_seconds(dir / "ref.deflate", dir / "ref.out");
    std::printf("load: %.3f s (+ read project.json %.3f s), peak +%ld KiB | zlib inflate: %.3f s | ratio %.2f\n", load_s,
                parse_s, load_peak, inflate_s, load_s / inflate_s);
    if (!record || !slides_equal(back.slides, project.slides)) std::printf("WARNING: project did not read back equal\n");

    // A full history of one-step edits.
    long before = status_kib("VmRSS:");
    UndoHistory history;
    for (size_t i = 0; i < undo_limit; ++i) {
        // The snapshot comes before the edit, so each step holds the state to return to. Edits
        // move one slide on each time, with 100 slides returning to the first at step 100. They
        // change the project, so this has to follow the comparison with the loaded copy.
        push_undo_snapshot(project, history);
        project.slides[i % project.slides.size()].items[0].x += 1;
    }
    long after = status_kib("VmRSS:");
    // The last ratio turns KiB into bytes first: 5,000 KiB over 100 steps is 51,200 bytes a step,
    // which against a JSON of 1,024,000 bytes prints 0.05.
    std::printf("history: %zu steps hold %ld KiB (%.1f KiB a step; project.json is %.1f KiB) | ratio to the JSON %.2f\n",
                history.undo.size(), after - before, double(after - before) / double(history.undo.size()),
                double(json->size()) / 1024.0, double(after - before) * 1024.0 / double(history.undo.size()) / double(json->size()));

    // With an error code remove_all reports failure without throwing, so a failed cleanup does not
    // spoil a finished run.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
