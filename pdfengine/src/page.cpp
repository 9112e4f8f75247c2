// Loading and closing pages, and their size.
#include "engine.hpp"

using namespace qm::engine;

extern "C" {

FPDF_EXPORT FPDF_PAGE FPDF_CALLCONV FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (!document || page_index < 0) return nullptr;
  std::lock_guard lock(library_lock());
  if (document->closed || static_cast<size_t>(page_index) >= document->pages.size()) return nullptr;
  fz_context* c = ctx();
  pdf_page* page = nullptr;
  fz_rect media{};
  fz_matrix ctm = fz_identity;
  fz_var(page);
  fz_try(c) {
    page = pdf_load_page(c, document->pdf, page_index);
    pdf_page_transform(c, page, &media, &ctm);
  }
  fz_catch(c) {
    if (page) fz_drop_page(c, &page->super);
    page = nullptr;
  }
  if (!page) return nullptr;
  auto* p = new fpdf_page_t__;
  p->doc = document;
  p->page = page;
  p->ctm = ctm;
  p->box = fz_transform_rect(media, ctm);
  ++document->refs;
  return p;
}

FPDF_EXPORT void FPDF_CALLCONV FPDF_ClosePage(FPDF_PAGE page) {
  if (!page) return;
  std::lock_guard lock(library_lock());
  fz_drop_page(ctx(), &page->page->super);
  release_document(page->doc);
  delete page;
}

FPDF_EXPORT float FPDF_CALLCONV FPDF_GetPageWidthF(FPDF_PAGE page) {
  if (!page) return 0.0f;
  std::lock_guard lock(library_lock());
  return page->box.x1 - page->box.x0;
}

FPDF_EXPORT float FPDF_CALLCONV FPDF_GetPageHeightF(FPDF_PAGE page) {
  if (!page) return 0.0f;
  std::lock_guard lock(library_lock());
  return page->box.y1 - page->box.y0;
}

}  // extern "C"
