// A small program that binds the engine the way each role does, for tests
// that need a fresh process and a chosen folder layout around the executable.
// Usage: binding_probe render|document|thumb|export|buf|race|raw LIB PDF|bound-raw LIB PDF
#include <qm/pdf/document.hpp>
#include <qm/pdf/engine.hpp>

#include <atomic>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

using namespace qm::pdf;

namespace {

int report(const std::expected<const PdfiumApi*, std::string>& r) {
  if (!r) {
    std::printf("error %s\n", r.error().c_str());
    return 1;
  }
  std::printf("bound %s\n", *r == pdfium() ? "installed" : "other");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string_view what = argv[1];
  if (what == "render") return report(bind_pdfium_for_role(EngineRole::render_thread));
  if (what == "document") return report(bind_pdfium_for_role(EngineRole::document_thread));
  if (what == "thumb") return report(bind_pdfium_for_role(EngineRole::thumb_worker));
  if (what == "buf") {
    auto p = locate_pdfium_for_buf_worker();
    std::printf("%s\n", p ? p->c_str() : "none");
    return p ? 0 : 1;
  }
  if (what == "export") {
    std::lock_guard lock(pdf_engine_lock());
    auto first = bind_pdfium_for_export();
    if (!first) {
      std::printf("error %s\n", first.error().c_str());
      return 1;
    }
    auto second = bind_pdfium_for_export();
    std::printf("export %s\n", second && *second == *first && (*first)->api == pdfium() ? "same" : "different");
    return 0;
  }
  if (what == "race") {
    // Threads bind at once, by different roles; all must end on one table.
    std::vector<std::thread> threads;
    std::atomic<int> agree{0};
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([i, &agree] {
        const PdfiumApi* got = nullptr;
        if (i % 2) {
          auto r = bind_pdfium_for_role(EngineRole::document_thread);
          got = r ? *r : nullptr;
        } else {
          std::lock_guard lock(pdf_engine_lock());
          auto r = bind_pdfium_for_export();
          got = r ? (*r)->api : nullptr;
        }
        if (got && got == pdfium()) ++agree;
      });
    for (auto& t : threads) t.join();
    std::printf("agree %d\n", agree.load());
    return 0;
  }
  if ((what == "raw" || what == "bound-raw") && argc == 4) {
    if (what == "bound-raw" && !bind_pdfium_at(argv[2])) return 3;
    auto raw = load_document_raw(argv[2], argv[3]);
    if (!raw) return 1;
    std::printf("pages %d\n", raw->api().FPDF_GetPageCount(raw->doc));
    std::printf("installed %s\n", pdfium() ? "yes" : "no");
    raw->api().FPDF_CloseDocument(raw->doc);
    return 0;
  }
  return 2;
}
