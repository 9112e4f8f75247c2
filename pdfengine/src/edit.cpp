// Making documents: a new empty one, importing pages, saving a full copy.
#include "engine.hpp"

#include <cctype>
#include <string_view>

using namespace qm::engine;

namespace {

// "1-3,5" style, 1-based, against `count` pages; null means every page.
// Returns false for an empty, malformed or out-of-range list.
bool parse_range(FPDF_BYTESTRING text, int count, std::vector<int>& out) {
  if (!text) {
    for (int i = 0; i < count; ++i) out.push_back(i);
    return count > 0;
  }
  std::string_view s(text);
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  };
  auto number = [&](long& v) {
    skip_blanks();
    size_t start = pos;
    v = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && v <= count) v = v * 10 + (s[pos++] - '0');
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;  // already too large
    skip_blanks();
    return pos > start;
  };
  for (;;) {
    long first = 0, last = 0;
    if (!number(first)) return false;
    last = first;
    if (pos < s.size() && s[pos] == '-') {
      ++pos;
      if (!number(last)) return false;
    }
    if (first < 1 || last < first || last > count) return false;
    for (long i = first; i <= last; ++i) out.push_back(static_cast<int>(i - 1));
    if (pos == s.size()) break;
    if (s[pos] != ',') return false;
    ++pos;
  }
  return !out.empty();
}

// With a link, through the source's lasting map; else through a map of its own.
bool graft(fz_context* c, pdf_document* dest, pdf_document* src, const std::vector<int>& pages, int at,
           ImportedSource* link) {
  pdf_graft_map* map = nullptr;
  bool ok = true;
  fz_var(map);
  fz_var(ok);
  fz_try(c) {
    if (link && !link->map) link->map = pdf_new_graft_map(c, dest);
    map = link ? link->map : pdf_new_graft_map(c, dest);
    for (size_t k = 0; k < pages.size(); ++k) pdf_graft_mapped_page(c, map, at + static_cast<int>(k), src, pages[k]);
  }
  fz_always(c) {
    if (!link) pdf_drop_graft_map(c, map);
  }
  fz_catch(c) { ok = false; }
  return ok;
}

}  // namespace

extern "C" {

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_CreateNewDocument(void) {
  std::lock_guard lock(library_lock());
  fz_context* c = ctx();
  if (!c) {
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  pdf_document* pdf = nullptr;
  fz_var(pdf);
  fz_try(c) { pdf = pdf_create_document(c); }
  fz_catch(c) { pdf = nullptr; }
  if (!pdf) {
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  auto* doc = new fpdf_document_t__;
  doc->pdf = pdf;
  document_opened();
  if (!index_pages(c, doc)) {
    release_document(doc);
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  set_last_error(FPDF_ERR_SUCCESS);
  return doc;
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc,
                                                     FPDF_BYTESTRING pagerange, int index) {
  if (!dest_doc || !src_doc) return 0;
  std::lock_guard lock(library_lock());
  fz_context* c = ctx();
  std::vector<int> pages;
  if (!parse_range(pagerange, static_cast<int>(src_doc->pages.size()), pages)) return 0;
  const int dest_count = static_cast<int>(dest_doc->pages.size());
  const int at = index < 0 ? 0 : index > dest_count ? dest_count : index;

  // A document importing its own pages already holds everything they use.
  ImportedSource* link = src_doc->pdf == dest_doc->pdf ? nullptr : &imported_source(dest_doc, src_doc);
  bool ok = graft(c, dest_doc->pdf, src_doc->pdf, pages, at, link);
  // The destination changed (perhaps partly): its page list follows it.
  if (!index_pages(c, dest_doc)) ok = false;
  if (ok && link) carry_layers(c, dest_doc, src_doc, *link, pages);
  return ok ? 1 : 0;
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite,
                                                    FPDF_DWORD flags) {
  if (!document || !pFileWrite || !pFileWrite->WriteBlock) return 0;
  std::lock_guard lock(library_lock());
  fz_context* c = ctx();
  fz_buffer* buf = nullptr;
  fz_output* out = nullptr;
  bool ok = true;
  fz_var(buf);
  fz_var(out);
  fz_var(ok);
  // Always a full rewrite; an incremental save needs the original file, which
  // the caller has anyway.
  fz_try(c) {
    pdf_write_options opts = pdf_default_write_options;
    if (flags == FPDF_REMOVE_SECURITY) opts.do_encrypt = PDF_ENCRYPT_NONE;
    buf = fz_new_buffer(c, 64 * 1024);
    out = fz_new_output_with_buffer(c, buf);
    pdf_write_document(c, document->pdf, out, &opts);
    fz_close_output(c, out);
  }
  fz_always(c) { fz_drop_output(c, out); }
  fz_catch(c) { ok = false; }
  if (ok) {
    unsigned char* data = nullptr;
    size_t len = fz_buffer_storage(c, buf, &data);
    constexpr size_t k_block = 1 << 20;
    for (size_t off = 0; ok && off < len; off += k_block) {
      size_t n = len - off < k_block ? len - off : k_block;
      ok = pFileWrite->WriteBlock(pFileWrite, data + off, static_cast<unsigned long>(n)) != 0;
    }
  }
  fz_drop_buffer(c, buf);
  // The writer may renumber or resolve objects; keep the page list current,
  // and let later imports start their records afresh.
  forget_imports(c, document);
  if (!index_pages(c, document)) ok = false;
  return ok ? 1 : 0;
}

}  // extern "C"
