// qm_bench_agreement [width] [pdf...]: draws every page through our engine
// library and through `mutool draw` at the same pixel size (400 px wide by
// default, the height as the thumbnails compute it, mutool told to fit both
// exactly) and prints, per page and per file, the mean difference per
// channel and the share of pixels off by more than 32 in some channel.
// Goal: mean <= 0.1 and <= 0.1 % on every file. Without PDF arguments it
// takes every PDF under /usr/share/doc and a few generated text pages.
#include "engine_bench.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/pdf/engine.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace fx = qm::fixtures;
using qm::fixtures::slurp;

namespace {

constexpr int k_far = 32;

struct Rgb {
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;  // R, G, B
};

// A binary PPM ("P6") as mutool writes it.
std::optional<Rgb> read_ppm(const fs::path& p) {
  const std::string bytes = slurp(p);
  std::istringstream in(bytes);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Only 8-bit samples are accepted, because the size below counts one byte per sample.
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
  // A single whitespace byte ends the header. It is skipped by hand, since >> would also swallow
  // sample bytes that happen to look like spaces.
  in.get();
  Rgb img{w, h, {}};
  const size_t size = static_cast<size_t>(w) * h * 3;
  const size_t at = static_cast<size_t>(in.tellg());
  // A picture cut short is refused, while bytes after the last sample are ignored.
  if (bytes.size() < at + size) return std::nullopt;
  img.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return img;
}

// Takes a zero-based page and passes page + 1, because mutool counts pages from 1. Both sides of
// the picture are given, as compare() only accepts equal sizes.
bool run_mutool(const fs::path& pdf, int page, int width, int height, const fs::path& out) {
  return qm::bench::run_quietly({"mutool", "draw", "-q", "-f", "-w", std::to_string(width), "-h",
                                 std::to_string(height), "-c", "rgb", "-o", out.string(), pdf.string(),
                                 std::to_string(page + 1)});
}

struct Diff {
  double mean = 0;   // per channel, 0..255
  double far = 0;    // share of pixels, 0..1
};

// Four bytes a pixel with no padding between rows, so pixel i starts at byte i * 4.
struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Renders one page on white and copies it out of the engine's bitmap, so the result outlives both
// page and bitmap. Each early return closes what was opened before it.
std::optional<Page> ours(const qm::pdf::PdfiumApi& api, FPDF_DOCUMENT doc, int index, int width) {
  FPDF_PAGE page = api.FPDF_LoadPage(doc, index);
  if (!page) return std::nullopt;
  const float w = api.FPDF_GetPageWidthF(page), h = api.FPDF_GetPageHeightF(page);
  Page out;
  out.width = width;
  // A 612 x 792 page at width 400 gives 517.6, rounded to 518 rows. Raising the page sides to at
  // least 1 avoids a division by zero, and the outer max keeps at least one row for very flat
  // pages.
  out.height = std::max(1, static_cast<int>(std::lround(width * std::max(h, 1.0f) / std::max(w, 1.0f))));
  FPDF_BITMAP bm = api.FPDFBitmap_Create(out.width, out.height, 1);
  if (!bm) {
    api.FPDF_ClosePage(page);
    return std::nullopt;
  }
  // PDF content does not paint its own paper, so the white has to be there before the page is
  // drawn over it.
  api.FPDFBitmap_FillRect(bm, 0, 0, out.width, out.height, 0xFFFFFFFF);
  // As the thumbnails do: objects are counted before the page is drawn.
  api.FPDFPage_CountObjects(page);
  // Reversed byte order makes the engine write R, G, B, A instead of B, G, R, A, which lines the
  // channels up with the PPM's.
  api.FPDF_RenderPageBitmap(bm, page, 0, 0, out.width, out.height, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  const int stride = api.FPDFBitmap_GetStride(bm);
  const auto* buf = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bm));
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  // Bitmap rows lie stride bytes apart, which can be more than width * 4, so they are copied one
  // at a time. This must happen before the bitmap is destroyed, because buf points into it.
  for (int y = 0; y < out.height; ++y)
    std::copy_n(buf + static_cast<size_t>(y) * stride, static_cast<size_t>(out.width) * 4,
                out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * out.width * 4));
  api.FPDFBitmap_Destroy(bm);
  api.FPDF_ClosePage(page);
  return out;
}

// Every channel difference goes into the mean, but a pixel counts as far off once, by its worst
// channel. For two pixels, one equal and one off by 40, 1 and 1, the mean is 42 / 6 = 7 and the
// far share is 1 / 2. Alpha is left out.
std::optional<Diff> compare(const Page& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height) return std::nullopt;
  uint64_t sum = 0, far = 0;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(a.rgba[i * 4 + c]) - int(b.data[i * 3 + c]));
      sum += static_cast<uint64_t>(d);
      worst = std::max(worst, d);
    }
    if (worst > k_far) ++far;
  }
  return Diff{static_cast<double>(sum) / static_cast<double>(pixels * 3),
              static_cast<double>(far) / static_cast<double>(pixels)};
}

// The two worst figures are kept separately and may come from different pages. A page that was
// skipped leaves compared below pages, which fails the file however well the others agree.
struct FileResult {
  int pages = 0, compared = 0;
  Diff worst;
  bool ok() const { return compared == pages && worst.mean <= 0.1 && worst.far <= 0.001; }
};

FileResult measure(const qm::pdf::PdfiumApi& api, const fs::path& pdf, int width, const fs::path& tmp,
                   bool per_page) {
  FileResult r;
  // The engine reads from this buffer for as long as the document is open, so it must live until
  // FPDF_CloseDocument.
  const std::string bytes = slurp(pdf);
  FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) return r;
  r.pages = api.FPDF_GetPageCount(doc);
  for (int i = 0; i < r.pages; ++i) {
    auto mine = ours(api, doc, i, width);
    // Pages share one output file. It is read only after mutool has exited with 0, and a failed
    // page is skipped, so an earlier page's picture is not compared by mistake.
    const fs::path out = tmp / "page.ppm";
    if (!mine || !run_mutool(pdf, i, mine->width, mine->height, out)) continue;
    auto theirs = read_ppm(out);
    if (!theirs) continue;
    auto d = compare(*mine, *theirs);
    if (!d) {
      std::printf("  page %d: sizes differ (%dx%d, mutool %dx%d)\n", i + 1, mine->width, mine->height,
                  theirs->width, theirs->height);
      continue;
    }
    ++r.compared;
    r.worst.mean = std::max(r.worst.mean, d->mean);
    r.worst.far = std::max(r.worst.far, d->far);
    if (per_page) std::printf("  page %3d: mean %.4f, off by > %d: %.4f %%\n", i + 1, d->mean, k_far, d->far * 100);
  }
  api.FPDF_CloseDocument(doc);
  return r;
}

// Text of the kinds body text is made of: the standard fonts at reading
// sizes, every text render mode, spacing, scaling, rise and turned text.
std::string text_modes_page() {
  std::string s;
  double y = 800;
  // The parentheses around the figure number are balanced, so the line can stand unescaped inside
  // a PDF string.
  const char* line = "Sphinx of black quartz, judge my vow: 0123456789 (fig. 4.2) -- naive cafe";
  for (int mode = 0; mode < 8; ++mode) {
    s += fmt::format("BT /F1 11 Tf {} Tr 0.4 w 1 0 0 RG 0 0 0.6 rg 40 {} Td ({}) Tj ET\n", mode, y, line);
    if (mode >= 4) s += "0 0 0 rg 30 " + std::to_string(y - 4) + " 500 12 re f\n";  // filled through text clips
    y -= 18;
  }
  // Text state outlasts ET, so the render mode has to be set back to plain fill explicitly.
  s += "0 Tr\n";
  for (double size : {6.0, 7.5, 9.0, 10.0, 11.5, 14.0}) {
    s += fmt::format("BT /F1 {} Tf 0.5 Tc 2 Tw 90 Tz 40 {} Td ({}) Tj ET\n", size, y, line);
    y -= size + 6;
    s += fmt::format("BT /F2 {} Tf 2 Ts 40 {} Td [({}) -250 (kerned) 120 (text)] TJ ET\n", size, y, line);
    y -= size + 6;
  }
  // The matrix turns the line by about 16 degrees without scaling it, as 0.96² + 0.28² = 1.
  s += fmt::format("BT /F1 10 Tf 0.96 0.28 -0.28 0.96 120 {} Tm ({}) Tj ET\n", y - 60, line);
  s += fmt::format("BT /F1 10 Tf 1 0 0 1 40.3 {} Tm ({}) Tj T* ({}) Tj ET\n", y - 120, line, line);
  const fx::PageSpec spec{fx::a4, 0, s};
  return fx::build_pdf(std::span(&spec, 1));
}

std::string body_text_page() {
  std::vector<std::string> lines;
  for (int i = 0; i < 52; ++i)
    lines.push_back(fmt::format("{:02d} Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.",
                                i + 1));
  return fx::text_page(lines);
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering shows each page's result as soon as it is ready, even when the output goes to a
  // pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The first argument is read as the width even when it is a file name: atoi then gives 0, which
  // is raised to 16. PDF paths therefore start at the second argument.
  const int width = argc > 1 ? std::max(16, std::atoi(argv[1])) : 400;
  const auto engine = qm::bench::load_engine();
  if (!engine) return 1;
  const qm::pdf::PdfiumApi& api = engine->loaded->api;

  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/qm-bench-agreement-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path tmp = tmpl;
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    std::error_code ec;
    // An error while opening or stepping through the tree ends the walk and keeps the PDFs found
    // so far.
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".pdf" && it->is_regular_file()) files.push_back(it->path());
    // Directory order is unspecified; sorting keeps the report in the same order from run to run.
    // The generated pages follow after the sorted files.
    std::sort(files.begin(), files.end());
    const std::pair<const char*, std::string> generated[] = {
        {"text.pdf", fx::text_page()},
        {"body-text.pdf", body_text_page()},
        {"text-modes.pdf", text_modes_page()},
        {"text-image.pdf", fx::text_and_image_page()},
        {"pages-12.pdf", fx::pages(12)},
    };
    for (const auto& [name, bytes] : generated) {
      if (!fx::write_pdf(tmp / name, bytes)) return 1;
      files.push_back(tmp / name);
    }
  }

  std::printf("engine %s, %d px wide, mutool draw -f at the same size\n", engine->library.c_str(), width);
  int failing = 0;
  for (const auto& f : files) {
    std::printf("%s\n", f.string().c_str());
    FileResult r = measure(api, f, width, tmp, true);
    std::printf("  => %d/%d pages compared, worst mean %.4f, worst off by > %d: %.4f %% %s\n", r.compared, r.pages,
                r.worst.mean, k_far, r.worst.far * 100, r.ok() ? "" : "(above the goal)");
    if (!r.ok()) ++failing;
  }
  std::printf("%zu files, %d above the goal (mean <= 0.1, <= 0.1 %% of pixels)\n", files.size(), failing);
  fs::remove_all(tmp);
  // Exit code 2 means some file missed the goal, while 1 means the set-up failed before anything
  // was measured.
  return failing == 0 ? 0 : 2;
}
