// Loading and closing pages, their size, and the check of their contents.
#include "engine.hpp"

#include <type_traits>
#include <unordered_set>
#include <utility>

namespace qm::engine {
namespace {

// Resources inside forms, patterns and glyphs are followed this deep, and no
// more streams than this are checked on one page.
constexpr int k_form_depth = 4;
constexpr size_t k_max_checked_streams = 1024;

// The most bytes one byte of input can become through a filter a content
// stream may name; 0 for filters this does not know (decoding tells then).
double expansion_of(fz_context* ctx, pdf_obj* filter) {
  if (pdf_name_eq(ctx, filter, PDF_NAME(FlateDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(Fl)))
    return 1032;  // deflate's own ceiling; predictors only take bytes away
  if (pdf_name_eq(ctx, filter, PDF_NAME(LZWDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(LZW)))
    return 4096;  // a code of 9 bits or more stands for at most 4096 bytes
  if (pdf_name_eq(ctx, filter, PDF_NAME(RunLengthDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(RL))) return 64;
  if (pdf_name_eq(ctx, filter, PDF_NAME(ASCII85Decode)) || pdf_name_eq(ctx, filter, PDF_NAME(A85)))
    return 4;  // "z" is four bytes
  if (pdf_name_eq(ctx, filter, PDF_NAME(ASCIIHexDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(AHx))) return 1;
  if (pdf_name_eq(ctx, filter, PDF_NAME(Crypt))) return 1;
  return 0;
}

// Reads the stream through without keeping it: decoded, or only its raw
// bytes when its filters cannot take those past the limit. A stream that
// fails to decode is no bomb: MuPDF draws what comes before the damage.
bool decodes_within_limit(fz_context* ctx, pdf_obj* obj) {
  fz_stream* stm = nullptr;
  size_t total = 0;
  bool bounded = false;
  fz_var(stm);
  fz_var(total);
  fz_var(bounded);
  fz_try(ctx) {
    if (pdf_is_stream(ctx, obj)) {
      double expansion = 1;
      pdf_obj* filter = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
      if (pdf_is_array(ctx, filter)) {
        for (int i = 0, n = pdf_array_len(ctx, filter); i < n; ++i)
          expansion *= expansion_of(ctx, pdf_array_get(ctx, filter, i));
      } else if (filter) {
        expansion = expansion_of(ctx, filter);
      }
      // Raw bytes are cheap to count; inflating them is not.
      if (expansion > 0) {
        const double raw_limit = static_cast<double>(k_max_decoded_stream) / expansion;
        stm = pdf_open_raw_stream(ctx, obj);
        size_t raw = 0;
        while (static_cast<double>(raw) <= raw_limit) {
          const size_t n = fz_skip(ctx, stm, size_t{1} << 20);
          if (n == 0) break;
          raw += n;
        }
        bounded = static_cast<double>(raw) <= raw_limit;
        fz_drop_stream(ctx, stm);
        stm = nullptr;
      }
      if (!bounded) {
        stm = pdf_open_stream(ctx, obj);
        while (total <= k_max_decoded_stream) {
          const size_t n = fz_skip(ctx, stm, size_t{1} << 20);
          if (n == 0) break;
          total += n;
        }
      }
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {}
  return bounded || total <= k_max_decoded_stream;
}

// MuPDF 1.21 finds page i by scanning the page tree's kids before it, each one
// parsed, unless the document holds its map of page object numbers; through
// the map it hands out a reference of its own to the page's object. The load
// below lends it the index as that map and drops that reference.
static_assert(std::is_same_v<decltype(pdf_document::fwd_page_map), int*> && FZ_VERSION_MAJOR == 1 &&
                  FZ_VERSION_MINOR == 21,
              "another MuPDF: check how its page lookup hands out references before lending it the map");

void number_pages(fz_context* ctx, fpdf_document_t__* doc) {
  if (doc->page_numbers.size() == doc->pages.size()) return;
  doc->page_numbers.clear();
  doc->page_numbers.reserve(doc->pages.size());
  for (pdf_obj* p : doc->pages) doc->page_numbers.push_back(pdf_is_indirect(ctx, p) ? pdf_to_num(ctx, p) : 0);
}

// The page's object when MuPDF may find it by number: a dictionary of its own
// number, not open already (MuPDF then looks nothing up) and without
// annotations (their links may look up other pages while the page loads, and
// each would keep a reference). Null: MuPDF's own lookup.
pdf_obj* page_to_find_by_number(fz_context* ctx, fpdf_document_t__* doc, int index) {
  pdf_document* pdf = doc->pdf;
  if (pdf->fwd_page_map || pdf->file_reading_linearly || doc->page_numbers[static_cast<size_t>(index)] <= 0)
    return nullptr;
  // MuPDF refuses a page past its own count before any lookup: nothing would
  // be handed out for the load to drop.
  if (index >= pdf_count_pages(ctx, pdf)) return nullptr;
  for (fz_page* open = pdf->super.open; open; open = open->next)
    if (open->chapter == 0 && open->number == index) return nullptr;
  pdf_obj* obj = pdf_resolve_indirect(ctx, doc->pages[static_cast<size_t>(index)]);
  if (!pdf_is_dict(ctx, obj) || pdf_dict_get(ctx, obj, PDF_NAME(Annots))) return nullptr;
  return obj;
}

}  // namespace

void drop_unusable_user_unit(fz_context* ctx, pdf_obj* page) {
  pdf_obj* unit = pdf_dict_get(ctx, page, PDF_NAME(UserUnit));
  if (pdf_is_number(ctx, unit) && !(pdf_to_real(ctx, unit) > 0)) pdf_dict_del(ctx, page, PDF_NAME(UserUnit));
}

bool check_page_contents(fz_context* ctx, fpdf_page_t__* page) {
  if (page->contents_checked) return !page->unusable;
  page->contents_checked = true;
  std::vector<pdf_obj*> streams;
  std::vector<std::pair<pdf_obj*, int>> resources;
  std::unordered_set<int> seen;
  // Every stream MuPDF runs as content: the page's, its forms', tiling
  // patterns', Type 3 glyphs' and the annotations' appearances. No C++ object
  // lives in this frame, so a MuPDF failure may leave it.
  auto add = [&](pdf_obj* stream, pdf_obj* own_resources, int depth) {
    if (!pdf_is_stream(ctx, stream) || streams.size() >= k_max_checked_streams) return;
    if (int num = pdf_to_num(ctx, stream); num > 0 && !seen.insert(num).second) return;
    streams.push_back(stream);
    if (own_resources && depth < k_form_depth) resources.emplace_back(own_resources, depth);
  };
  // What a damaged resource tree lets us find is checked.
  fz_try(ctx) {
    pdf_obj* contents = pdf_page_contents(ctx, page->page);
    if (pdf_is_array(ctx, contents)) {
      for (int i = 0, n = pdf_array_len(ctx, contents); i < n; ++i) add(pdf_array_get(ctx, contents, i), nullptr, 0);
    } else {
      add(contents, nullptr, 0);
    }
    resources.emplace_back(pdf_page_resources(ctx, page->page), 0);
    pdf_obj* annots = pdf_dict_get(ctx, page->page->obj, PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
      pdf_obj* normal = pdf_dict_getp(ctx, pdf_array_get(ctx, annots, i), "AP/N");
      if (pdf_is_stream(ctx, normal)) {
        add(normal, pdf_dict_get(ctx, normal, PDF_NAME(Resources)), 1);
      } else {
        for (int j = 0, m = pdf_dict_len(ctx, normal); j < m; ++j) {
          pdf_obj* state = pdf_dict_get_val(ctx, normal, j);
          add(state, pdf_dict_get(ctx, state, PDF_NAME(Resources)), 1);
        }
      }
    }
    for (size_t r = 0; r < resources.size() && streams.size() < k_max_checked_streams; ++r) {
      auto [res, depth] = resources[r];
      pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
      for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i) {
        pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form)))
          add(x, pdf_dict_get(ctx, x, PDF_NAME(Resources)), depth + 1);
      }
      pdf_obj* patterns = pdf_dict_get(ctx, res, PDF_NAME(Pattern));
      for (int i = 0, n = pdf_dict_len(ctx, patterns); i < n; ++i) {
        pdf_obj* pattern = pdf_dict_get_val(ctx, patterns, i);
        add(pattern, pdf_dict_get(ctx, pattern, PDF_NAME(Resources)), depth + 1);  // tiling patterns only are streams
      }
      pdf_obj* fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
      for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
        pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3))) continue;
        pdf_obj* procs = pdf_dict_get(ctx, font, PDF_NAME(CharProcs));
        pdf_obj* font_resources = pdf_dict_get(ctx, font, PDF_NAME(Resources));
        for (int j = 0, m = pdf_dict_len(ctx, procs); j < m; ++j)
          add(pdf_dict_get_val(ctx, procs, j), j == 0 ? font_resources : nullptr, depth + 1);
      }
    }
  }
  fz_catch(ctx) {}
  for (pdf_obj* stream : streams) {
    if (!decodes_within_limit(ctx, stream)) {
      page->unusable = true;
      break;
    }
  }
  return !page->unusable;
}

}  // namespace qm::engine

using namespace qm::engine;

extern "C" {

FPDF_EXPORT FPDF_PAGE FPDF_CALLCONV FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (!document || page_index < 0) return nullptr;
  EngineCall call;
  if (document->closed || static_cast<size_t>(page_index) >= document->pages.size()) return nullptr;
  fz_context* c = ctx();
  number_pages(c, document);
  pdf_document* pdf = document->pdf;
  pdf_page* page = nullptr;
  pdf_obj* lent = nullptr;
  const int map_count = pdf->map_page_count;
  fz_rect media{};
  fz_matrix ctm = fz_identity;
  fz_var(page);
  fz_var(lent);
  fz_try(c) {
    lent = page_to_find_by_number(c, document, page_index);
    if (lent) {
      pdf->fwd_page_map = document->page_numbers.data();
      pdf->map_page_count = static_cast<int>(document->page_numbers.size());
    }
    drop_unusable_user_unit(c, pdf_resolve_indirect(c, document->pages[static_cast<size_t>(page_index)]));
    page = pdf_load_page(c, pdf, page_index);
    pdf_page_transform(c, page, &media, &ctm);
  }
  fz_always(c) {
    if (lent) {
      pdf->fwd_page_map = nullptr;
      pdf->map_page_count = map_count;
      pdf_drop_obj(c, lent);  // the reference the lookup handed out
    }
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
  fz_drop_display_list(ctx(), page->record);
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
