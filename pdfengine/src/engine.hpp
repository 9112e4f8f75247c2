// Shared state of the engine library: one MuPDF context behind one mutex.
// Every export takes the mutex for its whole run, so MuPDF is never entered
// by two threads at once and needs no locking of its own.
#pragma once

#include <qm/fpdf_api.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace qm::engine {

std::mutex& library_lock();

// MuPDF may grow its memory by this much during one engine call; beyond it
// allocations fail, and so does the call, instead of taking the machine.
inline constexpr size_t k_call_budget = size_t{1} << 30;
// A content stream that decodes to more than this is refused whole (the
// export refuses the same).
inline constexpr size_t k_max_decoded_stream = size_t{256} << 20;

// The memory budget of the running call. Only with library_lock() held.
class CallBudget {
 public:
  CallBudget();
  ~CallBudget();
  CallBudget(const CallBudget&) = delete;
  CallBudget& operator=(const CallBudget&) = delete;
  bool exceeded() const;
};

// One engine call: the library lock, then the budget.
struct EngineCall {
  std::lock_guard<std::mutex> lock{library_lock()};
  CallBudget budget;
};

// The context, created on first use (FPDF_InitLibrary or any later call).
// Only call with library_lock() held.
fz_context* ctx();

// Live documents keep the context: it is dropped only when none is left.
void document_opened();
void document_freed();

void set_last_error(unsigned long code);
unsigned long last_error();

// A dictionary key that pages inherit from their ancestors.
inline constexpr int k_inheritable_count = 4;

// A number no other document handle of this process has had.
std::uint64_t next_document_serial();

// One document a destination has imported pages from. Its pages come in
// through one graft map, so that pages imported one call at a time share
// their fonts, images and layers instead of each bringing a copy.
struct ImportedSource {
  std::uint64_t serial = 0;         // of the source's handle
  pdf_graft_map* map = nullptr;
  std::unordered_set<int> walked;   // source objects already searched for layers
  size_t layer_count = 0;           // the source's layers the imported pages use
  pdf_obj* layers = nullptr;        // their settings, in the destination's objects
};

}  // namespace qm::engine

struct PageObjectRecord;

struct fpdf_document_t__ {
  pdf_document* pdf = nullptr;
  // The handle counts as one reference, every open page as another, so a
  // page keeps its document alive even after FPDF_CloseDocument.
  int refs = 1;
  bool closed = false;
  // Page objects in page order, found by a guarded walk of the page tree.
  std::vector<pdf_obj*> pages;
  // Their object numbers (0 for a page without one), made from `pages` at the
  // first page load: MuPDF's lookup by number, lent for each load.
  std::vector<int> page_numbers;
  // The file's bytes when opened from memory (the caller keeps them alive).
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  std::uint64_t serial = qm::engine::next_document_serial();
  // The sources of imported pages, in the order of their first import, and
  // the document's own layer settings as they were before any came in.
  std::vector<qm::engine::ImportedSource> imported;
  pdf_obj* own_layers = nullptr;
  bool own_layers_taken = false;
};

struct fpdf_pageobject_t__ {
  fpdf_page_t__* page = nullptr;
  int type = FPDF_PAGEOBJ_UNKNOWN;
  float line_width = 1.0f;
  bool has_bounds = false;
  fz_rect bounds{};  // PDF user space of the page
  bool active = true;
  // Its marks in the page's record are painting calls alone, so a draw from
  // the record can leave it out by dropping them.
  bool separable = false;
};

struct fpdf_page_t__ {
  fpdf_document_t__* doc = nullptr;
  pdf_page* page = nullptr;
  fz_rect box{};       // the page box in display space (after /Rotate)
  fz_matrix ctm{};     // PDF user space -> display space
  bool objects_built = false;
  // Contents too large to decode or too costly to run: counting and
  // drawing fail at once from then on.
  bool contents_checked = false;
  bool unusable = false;
  std::vector<fpdf_pageobject_t__> objects;
  int inactive_count = 0;
  // The page's contents as run while counting its objects (page space, "View"
  // usage, each path, image and shading object between marks of its own):
  // drawing replays it instead of reading the contents again.
  fz_display_list* record = nullptr;
  // Text objects are measured by a run of their own, once one is asked for.
  bool text_bounds_pending = false;
};

namespace qm::engine {

// Drop one reference of a document; frees it when none is left.
void release_document(fpdf_document_t__* doc);

// The record of a source the document imports from, made on first use.
ImportedSource& imported_source(fpdf_document_t__* dest, const fpdf_document_t__* src);
// Forgets every import record (after a save, which may renumber objects).
void forget_imports(fz_context* ctx, fpdf_document_t__* doc);
// After pages of `src` (these indices) came into `dest`: the layers they use
// join the destination's layer settings. Never fails the import: settings
// that cannot be read leave the destination's as they were.
void carry_layers(fz_context* ctx, fpdf_document_t__* dest, const fpdf_document_t__* src, ImportedSource& link,
                  const std::vector<int>& pages);

// Rebuild doc->pages; repairs a page tree whose counts lie or that loops.
// False when the document has no usable page tree.
bool index_pages(fz_context* ctx, fpdf_document_t__* doc);

// Checks once per page that its content streams, and the forms they draw,
// each decode within k_max_decoded_stream; marks the page unusable if not.
// False for an unusable page.
bool check_page_contents(fz_context* ctx, fpdf_page_t__* page);
// Takes out a page's /UserUnit when it is a number that is not positive:
// MuPDF would scale the page by it to nothing or turn it over. May throw.
void drop_unusable_user_unit(fz_context* ctx, pdf_obj* page);

// Numbers the page's painting operators and measures each one. False when
// the page is unusable or the call ran out of its budget.
bool build_page_objects(fz_context* ctx, fpdf_page_t__* page, const CallBudget& budget);

// Measures the text objects of a page whose objects were counted from a
// faithful run (text shown there is gathered across operators).
void measure_text_objects(fz_context* ctx, fpdf_page_t__* page);

// Runs the page contents onto a device; switched-off objects are left out.
void run_page_contents(fz_context* ctx, fpdf_page_t__* page, fz_device* dev, fz_matrix ctm, const char* usage);

}  // namespace qm::engine
