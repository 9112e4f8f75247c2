// qm_bench_engine [runs]: renders a complex drawing page and an A4 text page
// 1920 px wide through our engine library and through `mutool draw`, and
// prints the ratio of the times (ours / mutool; below 1.15 is the goal). Then
// times counting and rendering a 3000-object page with and without hiding its
// thin paths.
#include "engine_bench.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/pdf/engine.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace fx = qm::fixtures;
using Clock = std::chrono::steady_clock;
using qm::fixtures::slurp;

namespace {

constexpr int k_width = 1920;
// Both sides draw the page this often per run, which spreads the cost of opening the file or
// starting the process; compare() divides by it to print the time of one render.
constexpr int k_renders_per_run = 5;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Works on a copy, so the caller's timings keep their order. The list must not be empty, and an
// even count gives the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A drawing-like page: seeded small curves, outlines, fills and dashed lines
// of many colours and widths, each within a few points of its neighbours.
std::string drawing_page() {
  // The fixed seed gives the same drawing on each run of the program, so timings from separate
  // runs can be set side by side.
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> x(20, 575), y(20, 822), d(-12, 12), c(0, 1), w(0.1, 1.5);
  std::string s;
  s.reserve(1 << 20);
  for (int i = 0; i < 12000; ++i) {
    const double x0 = x(rng), y0 = y(rng);
    s += fmt::format("{:.3f} {:.3f} {:.3f} rg {:.3f} {:.3f} {:.3f} RG {:.2f} w ", c(rng), c(rng), c(rng), c(rng),
                     c(rng), c(rng), w(rng));
    // Each of the four kinds comes up 3000 times in the 12000 shapes: curve, filled rectangle,
    // filled and outlined triangle, dashed line.
    switch (i % 4) {
      case 0:
        s += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} c S\n", x0, y0, x0 + d(rng),
                         y0 + d(rng), x0 + d(rng), y0 + d(rng), x0 + d(rng), y0 + d(rng));
        break;
      case 1:
        s += fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} re f\n", x0, y0, d(rng), d(rng));
        break;
      case 2:
        s += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l {:.2f} {:.2f} l h B\n", x0, y0, x0 + d(rng), y0 + d(rng),
                         x0 + d(rng), y0 + d(rng));
        break;
      default:
        // The dash pattern belongs to the graphics state and would carry over to the curves and
        // triangles that follow, so it is set back to solid after the stroke.
        s += fmt::format("[3 2] 0 d {:.2f} {:.2f} m {:.2f} {:.2f} l S [] 0 d\n", x0, y0, x0 + 4 * d(rng),
                         y0 + 4 * d(rng));
        break;
    }
  }
  fx::PageSpec spec{fx::a4, 0, s};
  return fx::build_pdf(std::span(&spec, 1));
}

std::string full_text_page() {
  std::vector<std::string> lines;
  for (int i = 0; i < 52; ++i)
    lines.push_back(fmt::format("Line {:02d}: The quick brown fox jumps over the lazy dog, again and again.", i + 1));
  return fx::text_page(lines);
}

// One run: open the file, then draw its first page k times at 1920 px wide.
double ours(const qm::pdf::PdfiumApi& api, const fs::path& pdf) {
  // Reading and opening the file are timed too, because mutool's time also includes them.
  auto t0 = Clock::now();
  std::string bytes = slurp(pdf);
  FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) return NAN;
  for (int i = 0; i < k_renders_per_run; ++i) {
    // Loading the page anew for each render makes its content be parsed every time instead of once
    // per run.
    FPDF_PAGE page = api.FPDF_LoadPage(doc, 0);
    const float w = api.FPDF_GetPageWidthF(page), h = api.FPDF_GetPageHeightF(page);
    // A 612 x 792 page becomes lround(1920 * 792 / 612) = 2485 rows.
    const int height = static_cast<int>(std::lround(k_width * h / w));
    FPDF_BITMAP bm = api.FPDFBitmap_Create(k_width, height, 1);
    api.FPDFBitmap_FillRect(bm, 0, 0, k_width, height, 0xFFFFFFFF);
    api.FPDF_RenderPageBitmap(bm, page, 0, 0, k_width, height, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    api.FPDFBitmap_Destroy(bm);
    api.FPDF_ClosePage(page);
  }
  api.FPDF_CloseDocument(doc);
  return ms_since(t0);
}

// The same work by one `mutool draw` process.
double mutool(const fs::path& pdf) {
  // With five renders this builds "1,1,1,1,1", so a single process draws the first page five
  // times.
  std::string pages = "1";
  for (int i = 1; i < k_renders_per_run; ++i) pages += ",1";
  auto t0 = Clock::now();
  const bool ok = qm::bench::run_quietly({"mutool", "draw", "-q", "-F", "pam", "-o", "/dev/null", "-w",
                                          std::to_string(k_width), pdf.string(), pages});
  const double ms = ms_since(t0);
  // A failed process may end very quickly; NAN keeps that from passing as a fast time.
  return ok ? ms : NAN;
}

// Runs of the two sides alternate, so a slow spell of the machine tends to hit both. Medians of
// 550 ms and 500 ms print as 110 and 100 ms per render with a ratio of 1.100, within the goal.
void compare(const qm::pdf::PdfiumApi& api, const char* name, const fs::path& pdf, int runs) {
  std::vector<double> a, b;
  ours(api, pdf);  // warm the caches of both sides once
  mutool(pdf);
  for (int i = 0; i < runs; ++i) {
    a.push_back(ours(api, pdf));
    b.push_back(mutool(pdf));
  }
  const double ma = median(a), mb = median(b);
  std::printf("%-14s ours %8.1f ms  mutool %8.1f ms  ratio %.3f %s\n", name, ma / k_renders_per_run,
              mb / k_renders_per_run, ma / mb, ma / mb <= 1.15 ? "" : "(above 1.15)");
}

// Each run draws the page once plain and once with its thin paths switched off, so the last ratio
// shows what hiding saves in rendering. The cost of finding and hiding the paths is timed apart
// from it.
void hiding(const qm::pdf::PdfiumApi& api, const fs::path& pdf, int runs) {
  std::string bytes = slurp(pdf);
  FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) return;
  std::vector<double> count_ms, plain_ms, hidden_ms;
  int objects = 0, hidden = 0;
  for (int r = 0; r < runs; ++r) {
    for (bool hide : {false, true}) {
      // Switching objects off changes the loaded page, so each pass loads its own and the plain
      // pass starts with its paths active.
      FPDF_PAGE page = api.FPDF_LoadPage(doc, 0);
      auto t0 = Clock::now();
      // The plain pass counts as well, though its time is not kept, so that both renders start
      // after the same call.
      objects = api.FPDFPage_CountObjects(page);
      // Hiding is the second pass of each run, so the number printed at the end is the one it
      // counted.
      hidden = 0;
      if (hide) {
        for (int i = 0; i < objects; ++i) {
          FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page, i);
          // width is filled in by the stroke width call and is only compared once that call has
          // succeeded. A path counts as hidden only if the engine accepted the change.
          float width = 0;
          if (api.FPDFPageObj_GetType(obj) == FPDF_PAGEOBJ_PATH && api.FPDFPageObj_GetStrokeWidth(obj, &width) &&
              width < 0.5f && api.FPDFPageObj_SetIsActive(obj, 0))
            ++hidden;
        }
        count_ms.push_back(ms_since(t0));
      }
      // Making, filling and freeing the bitmap are part of the render time, in both passes alike.
      auto t1 = Clock::now();
      FPDF_BITMAP bm = api.FPDFBitmap_Create(k_width, 2716, 1);
      api.FPDFBitmap_FillRect(bm, 0, 0, k_width, 2716, 0xFFFFFFFF);
      api.FPDF_RenderPageBitmap(bm, page, 0, 0, k_width, 2716, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
      api.FPDFBitmap_Destroy(bm);
      (hide ? hidden_ms : plain_ms).push_back(ms_since(t1));
      api.FPDF_ClosePage(page);
    }
  }
  api.FPDF_CloseDocument(doc);
  std::printf("%d objects: count and hide %d thin paths %.2f ms; render %.1f ms plain, %.1f ms hidden (ratio %.3f)\n",
              objects, hidden, median(count_ms), median(plain_ms), median(hidden_ms),
              median(hidden_ms) / median(plain_ms));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto engine = qm::bench::load_engine();
  if (!engine) return 1;
  const qm::pdf::PdfiumApi& api = engine->loaded->api;

  // mkdtemp replaces the X's in place, hence the writable array.
  char tmpl[] = "/tmp/qm-bench-engine-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const fs::path drawing = dir / "drawing.pdf", text = dir / "text.pdf", thin = dir / "thin.pdf";
  if (!fx::write_pdf(drawing, drawing_page()) || !fx::write_pdf(text, full_text_page()) ||
      !fx::write_pdf(thin, *fx::make_named("thin-paths:3000")))
    return 1;

  std::printf("engine %s, %d runs of %d renders each at %d px wide\n", engine->library.c_str(), runs, k_renders_per_run, k_width);
  compare(api, "drawing", drawing, runs);
  compare(api, "text A4", text, runs);
  compare(api, "thin-paths", thin, runs);
  hiding(api, thin, runs);
  // The generated PDFs are read again in each run, so the directory can go only after the last
  // measurement.
  fs::remove_all(dir);
  return 0;
}
