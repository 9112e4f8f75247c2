// Opening and closing documents, the page count and page sizes by index.
#include "engine.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

namespace qm::engine {
namespace {

struct Leaf {
  pdf_obj* page;  // null: a kid that is no dictionary, shown as a blank page
  pdf_obj* inherited[k_inheritable_count];
};

struct Frame {
  pdf_obj* node;
  pdf_obj* kids;
  int next = 0;
  int len = 0;
  size_t leaves_before = 0;
  pdf_obj* inherited[k_inheritable_count];
};

struct TreeWalk {
  std::vector<Leaf> leaves;
  std::vector<Frame> path;        // the Pages nodes from the root to the current one
  std::unordered_set<int> on_path;  // their object numbers, for loops
  std::vector<pdf_obj*> blanks;   // pages made for kids that are no dictionary
  size_t visits = 0;
  size_t deepest = 0;
  bool damaged = false;
};

// As deep as PDFium goes: Pages nodes on levels 0 to 1023 below the catalog.
constexpr size_t k_max_tree_depth = 1024;
constexpr size_t k_max_pages = 1u << 20;
// Shared subtrees are walked once per path; this bounds the work a tree of
// shared empty nodes could ask for.
constexpr size_t k_max_visits = 1u << 22;
// MuPDF's own lookup of a page in a tree hundreds of levels deep has been seen
// to report a loop that is not there; deeper trees are flattened like
// damaged ones, so its lookups stay shallow.
constexpr size_t k_flatten_depth = 32;

pdf_obj* inheritable_key(int i) {
  switch (i) {
    case 0: return PDF_NAME(Resources);
    case 1: return PDF_NAME(MediaBox);
    case 2: return PDF_NAME(CropBox);
    default: return PDF_NAME(Rotate);
  }
}

// MuPDF's own test for an inner node: typed /Pages, or untyped with kids and
// no media box. Everything else a tree holds is a page to MuPDF and QPDF.
bool is_pages_node(fz_context* ctx, pdf_obj* node) {
  if (!pdf_is_dict(ctx, node)) return false;
  pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
  if (type) return pdf_name_eq(ctx, type, PDF_NAME(Pages));
  return pdf_is_array(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids))) && !pdf_dict_get(ctx, node, PDF_NAME(MediaBox));
}

bool enter(fz_context* ctx, pdf_obj* node, const pdf_obj* const* inherited, TreeWalk& w) {
  const int num = pdf_to_num(ctx, node);
  if (num > 0 && w.on_path.contains(num)) return false;  // a loop: the node is its own ancestor
  if (w.path.size() >= k_max_tree_depth) return false;
  Frame f{node, pdf_dict_get(ctx, node, PDF_NAME(Kids)), 0, 0, 0, {}};
  f.len = pdf_array_len(ctx, f.kids);
  f.leaves_before = w.leaves.size();
  for (int i = 0; i < k_inheritable_count; ++i) {
    pdf_obj* own = pdf_dict_get(ctx, node, inheritable_key(i));
    f.inherited[i] = own ? own : const_cast<pdf_obj*>(inherited[i]);
  }
  if (num > 0) w.on_path.insert(num);
  w.path.push_back(f);
  w.deepest = std::max(w.deepest, w.path.size());
  return true;
}

// A node's /Count must match the pages found below it.
void leave(fz_context* ctx, TreeWalk& w) {
  const Frame& f = w.path.back();
  pdf_obj* count = pdf_dict_get(ctx, f.node, PDF_NAME(Count));
  if (!pdf_is_int(ctx, count) || pdf_to_int(ctx, count) < 0 ||
      static_cast<size_t>(pdf_to_int(ctx, count)) != w.leaves.size() - f.leaves_before)
    w.damaged = true;
  if (int num = pdf_to_num(ctx, f.node); num > 0) w.on_path.erase(num);
  w.path.pop_back();
}

// Collects the pages in order, as MuPDF's own lookup and QPDF count them: a
// page listed twice is two pages, a kid that is no dictionary (a missing
// object, say) a blank page. Without recursion, so no tree can exhaust the
// stack. A loop, a node past the depth limit, a lying /Count or a blank page
// marks the tree damaged; loops and too-deep nodes are left out.
void walk(fz_context* ctx, pdf_obj* root, TreeWalk& w) {
  pdf_obj* none[k_inheritable_count] = {};
  if (!enter(ctx, root, none, w)) {
    w.damaged = true;
    return;
  }
  while (!w.path.empty()) {
    Frame& f = w.path.back();
    if (f.next >= f.len) {
      leave(ctx, w);
      continue;
    }
    pdf_obj* kid = pdf_array_get(ctx, f.kids, f.next++);
    if (++w.visits > k_max_visits || w.leaves.size() >= k_max_pages) {
      w.damaged = true;
      break;
    }
    if (is_pages_node(ctx, kid)) {
      pdf_obj* inherited[k_inheritable_count];
      std::copy(std::begin(f.inherited), std::end(f.inherited), inherited);
      if (!enter(ctx, kid, inherited, w)) w.damaged = true;
      continue;
    }
    Leaf leaf{pdf_is_dict(ctx, kid) ? kid : nullptr, {}};
    if (!leaf.page) w.damaged = true;
    std::copy(std::begin(f.inherited), std::end(f.inherited), leaf.inherited);
    w.leaves.push_back(leaf);
  }
  w.path.clear();
  w.on_path.clear();
}

// Replaces a damaged tree by one flat /Pages node over the leaves found,
// with inherited attributes copied onto each page, so page lookups by index
// agree with the walk and never loop. A blank leaf gets a new empty page.
void flatten(fz_context* ctx, pdf_document* doc, TreeWalk& w) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
  pdf_obj* pages = pdf_add_new_dict(ctx, doc, 3);
  fz_try(ctx) {
    pdf_obj* kids = pdf_dict_put_array(ctx, pages, PDF_NAME(Kids), static_cast<int>(w.leaves.size()));
    pdf_dict_put(ctx, pages, PDF_NAME(Type), PDF_NAME(Pages));
    for (Leaf& leaf : w.leaves) {
      if (!leaf.page) {
        leaf.page = pdf_add_new_dict(ctx, doc, 4);
        w.blanks.push_back(leaf.page);
      }
      for (int i = 0; i < k_inheritable_count; ++i)
        if (leaf.inherited[i] && !pdf_dict_get(ctx, leaf.page, inheritable_key(i)))
          pdf_dict_put(ctx, leaf.page, inheritable_key(i), leaf.inherited[i]);
      pdf_dict_put(ctx, leaf.page, PDF_NAME(Type), PDF_NAME(Page));
      pdf_dict_del(ctx, leaf.page, PDF_NAME(Kids));
      pdf_dict_put(ctx, leaf.page, PDF_NAME(Parent), pages);
      pdf_array_push(ctx, kids, leaf.page);
    }
    pdf_dict_put_int(ctx, pages, PDF_NAME(Count), static_cast<int64_t>(w.leaves.size()));
    pdf_dict_put(ctx, root, PDF_NAME(Pages), pages);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, pages); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// True when the kid, an indirect reference, is a dictionary whose bytes in the
// file cannot make it a Pages node: neither "/Kids" nor "/Pages" nor a name
// escape appears in it, so MuPDF's test above cannot hold once it is parsed.
// Such a kid is a page, and its dictionary is parsed only when it is used.
// Anything else (already loaded, in an object stream, not where the xref
// says, a stream, a name escape) is for the walk to decide.
bool plain_page_in_file(fz_context* ctx, const fpdf_document_t__* doc, pdf_obj* kid) {
  if (!doc->bytes || !pdf_is_indirect(ctx, kid)) return false;
  const int num = pdf_to_num(ctx, kid);
  if (num <= 0 || num >= pdf_xref_len(ctx, doc->pdf)) return false;
  const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc->pdf, num);
  if (entry && entry->obj) return pdf_is_dict(ctx, kid) && !is_pages_node(ctx, kid);  // parsed already
  if (!entry || entry->stm_buf || entry->type != 'n' || entry->gen != pdf_to_gen(ctx, kid) ||
      entry->ofs < 0 || static_cast<uint64_t>(entry->ofs) >= doc->size)
    return false;
  const std::string_view file(reinterpret_cast<const char*>(doc->bytes), doc->size);
  // A page dictionary is small; one past this is parsed by the walk.
  constexpr size_t k_max_object = 4096;
  const std::string_view at = file.substr(static_cast<size_t>(entry->ofs), k_max_object);
  size_t i = 0;
  const auto is_white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
  const auto white = [&] {
    const size_t from = i;
    while (i < at.size() && is_white(at[i])) ++i;
    return i > from;
  };
  const auto number = [&](int expected) {
    const size_t from = i;
    int64_t v = 0;
    while (i < at.size() && at[i] >= '0' && at[i] <= '9' && i - from < 10) v = v * 10 + (at[i++] - '0');
    return i > from && v == expected;
  };
  white();
  if (!number(num) || !white() || !number(entry->gen) || !white() || !at.substr(i).starts_with("obj")) return false;
  i += 3;
  white();
  if (!at.substr(i).starts_with("<<")) return false;
  const size_t end = at.find("endobj", i);
  if (end == std::string_view::npos) return false;
  std::string_view body = at.substr(i, end - i);
  while (!body.empty() && is_white(body.back())) body.remove_suffix(1);
  if (!body.ends_with(">>") || body.find('#') != std::string_view::npos ||
      body.find("/Kids") != std::string_view::npos || body.find("/Pages") != std::string_view::npos ||
      body.find("stream") != std::string_view::npos)
    return false;
  return true;
}

// The common tree of one Pages node whose /Count is its number of kids, all
// plain pages in the file: its pages are known without parsing any of them.
// False when the tree needs the walk.
bool index_flat_tree(fz_context* ctx, fpdf_document_t__* doc, pdf_obj* tree, std::vector<pdf_obj*>& pages) {
  pdf_obj* kids = pdf_dict_get(ctx, tree, PDF_NAME(Kids));
  pdf_obj* count = pdf_dict_get(ctx, tree, PDF_NAME(Count));
  const int n = pdf_array_len(ctx, kids);
  if (!doc->bytes || !pdf_is_array(ctx, kids) || !pdf_is_int(ctx, count) || pdf_to_int(ctx, count) != n ||
      static_cast<size_t>(n) > k_max_pages || pdf_count_pages(ctx, doc->pdf) != n)
    return false;
  for (int i = 0; i < n; ++i)
    if (!plain_page_in_file(ctx, doc, pdf_array_get(ctx, kids, i))) return false;
  pages.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) pages.push_back(pdf_array_get(ctx, kids, i));
  return true;
}

}  // namespace

bool index_pages(fz_context* ctx, fpdf_document_t__* doc) {
  for (pdf_obj* p : doc->pages) pdf_drop_obj(ctx, p);
  doc->pages.clear();
  doc->page_numbers.clear();

  // MuPDF reports failures by longjmp, which must not cross a frame that
  // owns C++ objects: the walk's containers live here, outside the try.
  TreeWalk w;
  w.path.reserve(64);
  std::vector<pdf_obj*> flat;
  bool ok = true;
  fz_var(ok);
  fz_try(ctx) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc->pdf), PDF_NAME(Root));
    pdf_obj* tree = pdf_dict_get(ctx, root, PDF_NAME(Pages));
    if (!pdf_is_dict(ctx, root) || !pdf_is_dict(ctx, tree)) fz_throw(ctx, FZ_ERROR_GENERIC, "no page tree");
    if (!index_flat_tree(ctx, doc, tree, flat)) {
      flat.clear();
      walk(ctx, tree, w);
      if (w.damaged || w.deepest > k_flatten_depth ||
          static_cast<size_t>(pdf_count_pages(ctx, doc->pdf)) != w.leaves.size())
        flatten(ctx, doc->pdf, w);
    }
  }
  fz_catch(ctx) { ok = false; }
  if (ok) {
    doc->pages.reserve(flat.size() + w.leaves.size());
    for (pdf_obj* page : flat) doc->pages.push_back(pdf_keep_obj(ctx, page));
    for (const Leaf& leaf : w.leaves) doc->pages.push_back(pdf_keep_obj(ctx, leaf.page));
  }
  for (pdf_obj* blank : w.blanks) pdf_drop_obj(ctx, blank);
  return ok;
}

void release_document(fpdf_document_t__* doc) {
  if (--doc->refs > 0) return;
  fz_context* c = ctx();
  forget_imports(c, doc);  // the graft maps hold the document
  for (pdf_obj* p : doc->pages) pdf_drop_obj(c, p);
  pdf_drop_document(c, doc->pdf);
  delete doc;
  document_freed();
}

}  // namespace qm::engine

using namespace qm::engine;

namespace {

// Takes over the stream. Sets the last error and returns null on failure.
fpdf_document_t__* open_stream(fz_context* ctx, fz_stream* stm, FPDF_BYTESTRING password,
                               const unsigned char* bytes = nullptr, size_t size = 0) {
  pdf_document* pdf = nullptr;
  unsigned long error = FPDF_ERR_SUCCESS;
  fz_var(pdf);
  fz_var(error);
  fz_try(ctx) {
    pdf = pdf_open_document_with_stream(ctx, stm);
    if (pdf_needs_password(ctx, pdf) && !pdf_authenticate_password(ctx, pdf, password ? password : "")) {
      error = FPDF_ERR_PASSWORD;
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {
    const char* msg = fz_caught_message(ctx);
    error = (msg && (std::strstr(msg, "encrypt") || std::strstr(msg, "security"))) ? FPDF_ERR_SECURITY
                                                                                  : FPDF_ERR_FORMAT;
  }
  if (error != FPDF_ERR_SUCCESS) {
    pdf_drop_document(ctx, pdf);
    set_last_error(error);
    return nullptr;
  }

  auto* doc = new fpdf_document_t__;
  doc->pdf = pdf;
  doc->bytes = bytes;
  doc->size = bytes ? size : 0;
  document_opened();
  if (!index_pages(ctx, doc)) {
    release_document(doc);
    set_last_error(FPDF_ERR_FORMAT);
    return nullptr;
  }
  set_last_error(FPDF_ERR_SUCCESS);
  return doc;
}

// Reads a caller's file lazily, a block at a time, through FPDF_FILEACCESS.
struct CustomSource {
  FPDF_FILEACCESS access;
  unsigned char buffer[64 * 1024];
};

int custom_next(fz_context* ctx, fz_stream* stm, size_t) {
  auto* src = static_cast<CustomSource*>(stm->state);
  const int64_t len = static_cast<int64_t>(src->access.m_FileLen);
  if (stm->pos >= len) return EOF;
  unsigned long n = static_cast<unsigned long>(std::min<int64_t>(sizeof src->buffer, len - stm->pos));
  if (!src->access.m_GetBlock(src->access.m_Param, static_cast<unsigned long>(stm->pos), src->buffer, n))
    fz_throw(ctx, FZ_ERROR_GENERIC, "read error");
  stm->rp = src->buffer;
  stm->wp = src->buffer + n;
  stm->pos += n;
  return *stm->rp++;
}

void custom_seek(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
  auto* src = static_cast<CustomSource*>(stm->state);
  const int64_t len = static_cast<int64_t>(src->access.m_FileLen);
  int64_t target = whence == SEEK_END ? len + offset : whence == SEEK_CUR ? stm->pos - (stm->wp - stm->rp) + offset : offset;
  if (target < 0) target = 0;
  if (target > len) target = len;
  (void)ctx;
  stm->pos = target;
  stm->rp = stm->wp = src->buffer;
}

void custom_drop(fz_context*, void* state) { delete static_cast<CustomSource*>(state); }

}  // namespace

extern "C" {

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password) {
  EngineCall call;
  fz_context* c = ctx();
  if (!c || !file_path) {
    set_last_error(c ? FPDF_ERR_FILE : FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  fz_stream* stm = nullptr;
  fz_var(stm);
  fz_try(c) { stm = fz_open_file(c, file_path); }
  fz_catch(c) { stm = nullptr; }
  if (!stm) {
    set_last_error(FPDF_ERR_FILE);
    return nullptr;
  }
  return open_stream(c, stm, password);
}

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadMemDocument64(const void* data_buf, size_t size,
                                                               FPDF_BYTESTRING password) {
  EngineCall call;
  fz_context* c = ctx();
  if (!c) {
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  if (!data_buf || size == 0) {
    set_last_error(FPDF_ERR_FORMAT);
    return nullptr;
  }
  fz_stream* stm = nullptr;
  fz_var(stm);
  // The caller's buffer is read in place; it must outlive the document.
  fz_try(c) { stm = fz_open_memory(c, static_cast<const unsigned char*>(data_buf), size); }
  fz_catch(c) { stm = nullptr; }
  if (!stm) {
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  return open_stream(c, stm, password, static_cast<const unsigned char*>(data_buf), size);
}

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password) {
  if (size < 0) {
    set_last_error(FPDF_ERR_FORMAT);
    return nullptr;
  }
  return FPDF_LoadMemDocument64(data_buf, static_cast<size_t>(size), password);
}

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadCustomDocument(FPDF_FILEACCESS* pFileAccess, FPDF_BYTESTRING password) {
  EngineCall call;
  fz_context* c = ctx();
  if (!c || !pFileAccess || !pFileAccess->m_GetBlock) {
    set_last_error(c ? FPDF_ERR_FILE : FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  if (pFileAccess->m_FileLen == 0) {
    set_last_error(FPDF_ERR_FORMAT);
    return nullptr;
  }
  auto* src = new CustomSource;
  src->access = *pFileAccess;
  fz_stream* stm = nullptr;
  fz_var(stm);
  fz_try(c) {
    stm = fz_new_stream(c, src, custom_next, custom_drop);
    stm->seek = custom_seek;
  }
  fz_catch(c) { stm = nullptr; }
  if (!stm) {  // MuPDF has dropped `src` already
    set_last_error(FPDF_ERR_UNKNOWN);
    return nullptr;
  }
  return open_stream(c, stm, password);
}

FPDF_EXPORT void FPDF_CALLCONV FPDF_CloseDocument(FPDF_DOCUMENT document) {
  if (!document) return;
  std::lock_guard lock(library_lock());
  if (document->closed) return;
  document->closed = true;
  release_document(document);
}

FPDF_EXPORT int FPDF_CALLCONV FPDF_GetPageCount(FPDF_DOCUMENT document) {
  if (!document) return 0;
  std::lock_guard lock(library_lock());
  return static_cast<int>(document->pages.size());
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT document, int page_index, FS_SIZEF* size) {
  if (!document || !size || page_index < 0) return 0;
  std::lock_guard lock(library_lock());
  if (static_cast<size_t>(page_index) >= document->pages.size()) return 0;
  fz_context* c = ctx();
  fz_rect box{};
  bool ok = true;
  fz_var(ok);
  fz_try(c) {
    fz_rect media;
    fz_matrix ctm;
    drop_unusable_user_unit(c, pdf_resolve_indirect(c, document->pages[page_index]));
    pdf_page_obj_transform(c, document->pages[page_index], &media, &ctm);
    box = fz_transform_rect(media, ctm);
  }
  fz_catch(c) { ok = false; }
  if (!ok || fz_is_empty_rect(box)) return 0;
  size->width = box.x1 - box.x0;
  size->height = box.y1 - box.y0;
  return 1;
}

}  // extern "C"
