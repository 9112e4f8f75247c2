// Page tiles at level 1 of four kinds of page (a drawing sheet, a text page, a
// noise picture, a blank page), measured in one run against references:
//  (a) encoding on one thread against cwebp (lossless -q 50 -m 2, plus lossy
//      -q 90 -m 2 for pages with lossy tiles) over the same pixels as PAM,
//      both single-threaded, median of 5; the default thread count printed too;
//  (b) tile-file bytes against `mutool draw -F png` at the same width;
//  (c) decoding and composing a 1920 x 1080 crop from the tile file.
//
//   qm_bench_page_buffer [runs=5]
#include "drawing.hpp"

#include "qm/buf/compose.hpp"
#include "qm/buf/encode.hpp"
#include "qm/buf/format.hpp"
#include "qm/buf/reader.hpp"
#include "qm/bench/tools.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/pdf/document.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/process.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qm::bench::find_in_path;
using qm::bench::median;
using qm::bench::ms_since;
using qm::bench::run_program;
using namespace qm;

namespace {

// One rendered page as the rest of the bench uses it: pixel size, page size in points, and RGBA
// pixels. Rows hold exactly width * 4 bytes with no padding; write_pam writes the buffer in one
// piece and encode passes width * 4 as the stride, so both depend on that.
struct Drawn {
    std::uint32_t width = 0, height = 0;
    float w_pt = 0, h_pt = 0;
    std::vector<std::uint8_t> rgba; // tight rows
};

// Page 0 of a PDF at level 1, drawn as the buffer worker draws it.
Drawn draw_level1(const fs::path& pdf) {
    auto lib = pdf::locate_pdfium_for_render();
    auto raw = lib ? pdf::load_document_raw(*lib, pdf) : std::nullopt;
    if (!raw) {
        fmt::print(stderr, "cannot open {}\n", pdf.string());
        std::exit(1);
    }
    const auto& api = raw->api();
    FPDF_PAGE page = api.FPDF_LoadPage(raw->doc, 0);
    Drawn d;
    d.w_pt = api.FPDF_GetPageWidthF(page);
    d.h_pt = api.FPDF_GetPageHeightF(page);
    // The pixel size comes from the page size in points and the level, so pages of different paper
    // sizes give different pixel counts at the same level.
    const auto size = buf::level_size(d.w_pt, d.h_pt, 1);
    d.width = size.width;
    d.height = size.height;
    FPDF_BITMAP bmp = api.FPDFBitmap_Create(int(d.width), int(d.height), 1);
    // Opaque white stands in for the paper. A PDF page paints no background of its own, so without
    // this fill the untouched areas would not come out white.
    api.FPDFBitmap_FillRect(bmp, 0, 0, int(d.width), int(d.height), 0xFFFFFFFF);
    // The reversed byte order gives RGBA instead of PDFium's usual BGRA, which is what the
    // RGB_ALPHA header in write_pam declares. Annotations are drawn too.
    api.FPDF_RenderPageBitmap(bmp, page, 0, 0, int(d.width), int(d.height), 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    const auto* px = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bmp));
    const auto stride = static_cast<std::size_t>(api.FPDFBitmap_GetStride(bmp));
    d.rgba.resize(std::size_t{d.width} * d.height * 4);
    // PDFium's stride may be larger than width * 4, so the rows are copied one by one to drop any
    // padding. The copy has to be done before the bitmap is destroyed, because px points into its
    // memory.
    for (std::uint32_t y = 0; y < d.height; ++y)
        std::copy_n(px + y * stride, std::size_t{d.width} * 4, d.rgba.data() + std::size_t{y} * d.width * 4);
    api.FPDFBitmap_Destroy(bmp);
    // The page is closed before its document, since a page handle depends on the open document.
    api.FPDF_ClosePage(page);
    api.FPDF_CloseDocument(raw->doc);
    return d;
}

// Writes the pixels uncompressed behind a text header. The samples must start right after the
// ENDHDR line, four bytes per pixel in RGBA order, hence the binary mode and the single write of
// the tight buffer.
void write_pam(const fs::path& path, const Drawn& d) {
    std::ofstream out(path, std::ios::binary);
    out << fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", d.width, d.height);
    out.write(reinterpret_cast<const char*>(d.rgba.data()), static_cast<std::streamsize>(d.rgba.size()));
}

// The finished tile file in memory, and how many of its tiles were stored as lossy WebP. A count
// above zero makes main add a lossy cwebp pass to the reference time.
struct Encoded {
    std::vector<std::uint8_t> file;
    std::uint32_t lossy = 0;
};

// Encodes all tiles of the page and joins them into one file in memory. With threads set to 1 the
// run is comparable to cwebp; nullopt leaves the thread count to the encoder's default. Nothing is
// written to disk here, so callers time encoding and assembly alone.
Encoded encode(const Drawn& d, std::optional<std::uint32_t> threads) {
    buf::EncodeSettings s;
    s.threads = threads;
    const std::uint32_t across = buf::tiles_for(d.width), down = buf::tiles_for(d.height);
    auto tiles = buf::encode_page_tiles(d.rgba.data(), std::size_t{d.width} * 4, d.width, d.height, across,
                                        across * down, s);
    buf::TileFile f{d.width, d.height, d.w_pt, d.h_pt, {}};
    Encoded e;
    for (auto& t : tiles) {
        // One failed tile ends the whole bench, because a file with a tile left out would make
        // both the time and the size look better than they are.
        if (!t.encoded) {
            fmt::print(stderr, "a tile failed to encode\n");
            std::exit(1);
        }
        if (t.payload.kind == buf::TileKind::lossy_webp) ++e.lossy;
        // Payloads are moved in the order the encoder returned them, which avoids copying the
        // compressed data within the timed section.
        f.tiles.push_back(std::move(t.payload));
    }
    e.file = buf::assemble_tile_file(f);
    return e;
}

} // namespace

int main(int argc, char** argv) {
    (void)platform::config();
    // atoi gives 0 for text that is not a number, and the lower bound turns that into one run, so
    // the medians always have a sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path cwebp = find_in_path("cwebp"), mutool = find_in_path("mutool");
    if (cwebp.empty() || mutool.empty()) {
        fmt::print(stderr, "cwebp (package webp) and mutool (package mupdf-tools) are needed\n");
        return 1;
    }
    // The process id in the folder name keeps two benches running at once from overwriting each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / fmt::format("qm-bench-page-buffer-{}", ::getpid());
    fs::create_directories(dir);

    // The name serves as both table label and file stem, so it must be unique among the pages; pdf
    // holds the document's bytes, not a path.
    struct Page {
        const char* name;
        std::string pdf;
    };
    std::vector<std::string> text_lines;
    for (int i = 0; i < 48; ++i)
        text_lines.push_back(fmt::format("{:02} The page buffer keeps every wanted page on disk as tiles, line {}.", i, i));
    const std::vector<Page> pages = {
        {"drawing", drawing_set(1)},
        {"text", fixtures::text_page(text_lines, fixtures::a4)},
        {"noise", fixtures::noise_page()},
        {"blank", fixtures::pages(1, fixtures::a4, false)},
    };

    fmt::print("level 1, median of {} runs, {} processors\n\n", runs, std::thread::hardware_concurrency());
    fmt::print("{:<8} {:>11} {:>5} {:>6} | {:>9} {:>9} {:>6} {:>10} | {:>10} {:>10} {:>6} | {:>10}\n", "page",
               "size", "tiles", "lossy", "ours 1t", "cwebp", "ratio", "ours dflt", "tile B", "png B", "ratio",
               "crop ms");
    double sum_bytes_ratio = 0;
    // Speed is judged page by page: one page over the limit turns this false for good. Size is
    // judged on the mean of the ratios instead.
    bool speed_ok = true;
    for (const auto& p : pages) {
        const fs::path pdf = dir / fmt::format("{}.pdf", p.name);
        (void)fixtures::write_pdf(pdf, p.pdf);
        // Rendering and writing the PAM happen once per page, outside the timed sections.
        const Drawn d = draw_level1(pdf);
        const fs::path pam = dir / fmt::format("{}.pam", p.name);
        write_pam(pam, d);

        std::vector<double> ours1, ours_default, ref;
        Encoded enc;
        // Each round runs all the contenders in turn, so a slow spell of the machine falls on both
        // sides of the ratio. After the loop enc still holds the last single-thread result, which
        // supplies the lossy count, the file size and the tiles for the crop.
        for (int i = 0; i < runs; ++i) {
            auto t0 = Clock::now();
            enc = encode(d, 1u);
            ours1.push_back(ms_since(t0));
            t0 = Clock::now();
            (void)encode(d, std::nullopt);
            ours_default.push_back(ms_since(t0));
            double r = run_program(cwebp, {"-quiet", "-lossless", "-q", "50", "-m", "2", pam.string(), "-o",
                                   (dir / "ref.webp").string()});
            // The two passes are added, so 400 ms lossless and 100 ms lossy count as a 500 ms
            // reference. enc was filled earlier in this same round, so the count is current.
            if (enc.lossy > 0)
                r += run_program(cwebp, {"-quiet", "-q", "90", "-m", "2", pam.string(), "-o", (dir / "ref-lossy.webp").string()});
            ref.push_back(r);
        }
        const fs::path png = dir / fmt::format("{}.png", p.name);
        // mutool counts pages from 1, so this is the page draw_level1 loads as index 0. The width
        // equals the level's width, which keeps the two sizes comparable.
        run_program(mutool, {"draw", "-q", "-F", "png", "-w", std::to_string(d.width), "-o", png.string(), pdf.string(), "1"});
        const double png_bytes = static_cast<double>(fs::file_size(png));
        const double bytes_ratio = static_cast<double>(enc.file.size()) / png_bytes;
        sum_bytes_ratio += bytes_ratio;

        // A 1920 x 1080 crop of the middle of the page, from the file on disk.
        const fs::path tw = dir / fmt::format("{}.tw", p.name);
        (void)platform::write_file_atomic(tw, std::string_view(reinterpret_cast<const char*>(enc.file.data()), enc.file.size()));
        std::vector<double> crop;
        for (int i = 0; i < runs; ++i) {
            // The timed part covers reading the header, reading the file and composing, as each
            // round starts again from the path.
            const auto t0 = Clock::now();
            auto header = buf::read_tile_file_header(tw);
            auto bytes = platform::read_file(tw);
            if (!header || !bytes) return 1;
            // The crop is given as fractions of the page, centred on 0.5. On a page 7680 pixels
            // wide, cw is 1920 / 7680 = 0.25 and the crop runs from 0.375 to 0.625. A page
            // narrower than 1920 pixels is capped at 1.0 and gives its full width, from 0 to 1.
            const double cw = std::min(1.0, 1920.0 / d.width), ch = std::min(1.0, 1080.0 / d.height);
            auto img = buf::compose_region_from_tiles(
                *header, {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, 0.5 - cw / 2,
                0.5 - ch / 2, 0.5 + cw / 2, 0.5 + ch / 2, 1920, 1080);
            if (!img) return 1;
            crop.push_back(ms_since(t0));
        }
        const double speed_ratio = median(ours1) / median(ref);
        speed_ok = speed_ok && speed_ratio <= 1.3;
        fmt::print("{:<8} {:>11} {:>5} {:>6} | {:>9.1f} {:>9.1f} {:>5.2f}x {:>10.1f} | {:>10} {:>10.0f} {:>5.2f}x | {:>10.1f}\n",
                   p.name, fmt::format("{}x{}", d.width, d.height), buf::tiles_for(d.width) * buf::tiles_for(d.height),
                   enc.lossy, median(ours1), median(ref), speed_ratio, median(ours_default), enc.file.size(), png_bytes,
                   bytes_ratio, median(crop));
    }
    // Each page weighs the same whatever its size in bytes: ratios of 0.2, 0.4, 0.6 and 0.8 give a
    // mean of 0.5, which meets the goal.
    const double mean_bytes = sum_bytes_ratio / static_cast<double>(pages.size());
    fmt::print("\nencoding, one thread, against cwebp: goal <= 1.3x per page: {}\n", speed_ok ? "met" : "missed");
    fmt::print("tile-file bytes against PNG, mean {:.2f}x: goal <= 0.6x: {}\n", mean_bytes,
               mean_bytes <= 0.6 ? "met" : "missed");
    // With an error code the removal does not throw, so a failed cleanup leaves the results and
    // the exit code alone. A missed goal is printed but does not change the exit code either.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
