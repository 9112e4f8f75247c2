/*
 * Loads the engine once per process and gives tests owning handles and copied pixels. Each engine
 * call goes through api, so the first helper used triggers loading. A Page must close before its
 * Doc, which declaring it later ensures. raw_pdf and stream need no engine and only assemble PDF
 * text.
 */
#include "engine_harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qm::engine_test {

const qm::pdf::PdfiumApi& api() {
  static const std::shared_ptr<const qm::pdf::LoadedEngine> engine = [] {
    auto loaded = qm::pdf::load_engine_library(QM_ENGINE_PATH);
    if (!loaded) {
      std::fprintf(stderr, "cannot load %s: %s\n", QM_ENGINE_PATH, loaded.error().text.c_str());
      std::abort();
    }
    (*loaded)->api.FPDF_InitLibrary();
    return *loaded;
  }();
  return engine->api;
}

// Runs before the members are destroyed, so the document closes while its bytes still exist.
Doc::~Doc() {
  if (doc) api().FPDF_CloseDocument(doc);
}

// The engine reads from this buffer while the document is open. Shared ownership keeps its address
// fixed when the Doc moves.
Doc open_bytes(std::string bytes, const char* password) {
  Doc d;
  d.bytes = std::make_shared<std::string>(std::move(bytes));
  d.doc = api().FPDF_LoadMemDocument64(d.bytes->data(), d.bytes->size(), password);
  return d;
}

Page::~Page() {
  if (page) api().FPDF_ClosePage(page);
}

Page load_page(const Doc& d, int index) { return Page(api().FPDF_LoadPage(d.doc, index)); }

Pixels render(const Page& p, int bw, int bh, int sx, int sy, int w, int h, int rotate, int flags,
              unsigned long fill) {
  const auto& a = api();
  Pixels out;
  FPDF_BITMAP bm = a.FPDFBitmap_Create(bw, bh, 1);
  if (!bm) return out;
  a.FPDFBitmap_FillRect(bm, 0, 0, bw, bh, fill);
  a.FPDF_RenderPageBitmap(bm, p.page, sx, sy, w, h, rotate, flags);
  out.width = a.FPDFBitmap_GetWidth(bm);
  out.height = a.FPDFBitmap_GetHeight(bm);
  out.stride = a.FPDFBitmap_GetStride(bm);
  auto* buf = static_cast<const std::uint8_t*>(a.FPDFBitmap_GetBuffer(bm));
  // Rows are copied with their padding, and before the bitmap that owns them is destroyed.
  out.data.assign(buf, buf + static_cast<size_t>(out.stride) * out.height);
  a.FPDFBitmap_Destroy(bm);
  return out;
}

// The first element becomes object 1 and must be the catalog, which the trailer names as root.
std::string raw_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes; the first object, after the 9-byte header, gets
    // 0000000009.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string stream(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

}  // namespace qm::engine_test
