// qm_bench_engine_budget [runs]: what refusing a draw over the call budget
// costs. Eight nested transparency groups drawn at 6000 x 8486 px need a
// page-sized buffer per level, past one call's budget; the engine refuses the
// draw. Prints the processor time of the refused call (median of the runs)
// as a share of the 10 s CPU limit the engine's bomb tests run under, next to
// the same draw at 200 x 283 px, which is drawn.
#include "engine_bench.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace fx = qm::fixtures;

namespace {

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Draw {
  double cpu = 0, wall = 0;
  unsigned long error = 0;
};

Draw draw(const qm::pdf::PdfiumApi& api, FPDF_PAGE page, int w, int h) {
  FPDF_BITMAP bm = api.FPDFBitmap_Create(w, h, 1);
  if (!bm) return {-1, -1, 0};
  const double c0 = cpu_ms(), w0 = wall_ms();
  api.FPDF_RenderPageBitmap(bm, page, 0, 0, w, h, 0, FPDF_ANNOT);
  Draw d{cpu_ms() - c0, wall_ms() - w0, api.FPDF_GetLastError()};
  api.FPDFBitmap_Destroy(bm);
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto engine = qm::bench::load_engine();
  if (!engine) return 1;
  const qm::pdf::PdfiumApi& api = engine->loaded->api;
  const std::string bytes = fx::nested_groups(8);
  FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) return 1;
  FPDF_PAGE page = api.FPDF_LoadPage(doc, 0);
  if (!page) return 1;

  std::vector<double> big_cpu, big_wall, small_cpu;
  unsigned long big_error = 0, small_error = 0;
  for (int i = 0; i < runs; ++i) {
    const Draw big = draw(api, page, 6000, 8486);
    const Draw small = draw(api, page, 200, 283);
    if (big.cpu < 0 || small.cpu < 0) return 1;
    big_cpu.push_back(big.cpu);
    big_wall.push_back(big.wall);
    small_cpu.push_back(small.cpu);
    big_error = big.error;
    small_error = small.error;
  }
  api.FPDF_ClosePage(page);
  api.FPDF_CloseDocument(doc);

  const double refused = median(big_cpu);
  std::printf("engine %s, %d runs\n", engine->library.c_str(), runs);
  std::printf("refused 6000 x 8486 draw: cpu %.1f ms (max %.1f), wall %.1f ms, error %lu (%s)\n", refused,
              *std::max_element(big_cpu.begin(), big_cpu.end()), median(big_wall), big_error,
              big_error == FPDF_ERR_PAGE ? "refused" : "NOT refused");
  std::printf("drawn 200 x 283 draw: cpu %.1f ms, error %lu\n", median(small_cpu), small_error);
  std::printf("refusal = %.4f %% of the 10 s CPU limit (goal: a small fraction)\n", refused / 100.0);
  return 0;
}
