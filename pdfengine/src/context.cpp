#include "engine.hpp"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>

namespace qm::engine {
namespace {

fz_context* g_ctx = nullptr;
int g_live_documents = 0;
thread_local unsigned long t_last_error = FPDF_ERR_SUCCESS;
std::mutex g_lock;  // constant-initialised, trivially destroyed

void drop_context_if_unused() {
  if (g_ctx && g_live_documents == 0) {
    fz_drop_context(g_ctx);
    g_ctx = nullptr;
  }
}

// When the library is unloaded (dlclose) with nothing open, the context goes
// with it instead of being stranded.
struct Unload {
  ~Unload() {
    std::lock_guard lock(g_lock);
    drop_context_if_unused();
  }
} g_unload;

void quiet(void*, const char*) {}

// One allocation above this is refused: a file declaring an absurd image or
// stream size fails cleanly instead of exhausting memory.
constexpr size_t k_max_allocation = size_t{2} << 30;

// What MuPDF holds right now, and how far the running engine call may take it.
size_t g_live = 0;
size_t g_call_limit = SIZE_MAX;
bool g_call_over = false;

// Once a call has run out of its budget it gets no more memory at all: every
// later step fails at its first allocation, so a draw that went over ends
// quickly instead of retrying its large buffers for each remaining operator.
bool admit(size_t growth) {
  if (g_call_over) return false;
  if (growth > g_call_limit || g_live > g_call_limit - growth) {
    g_call_over = true;
    return false;
  }
  return true;
}

void* capped_malloc(void*, size_t size) {
  if (size > k_max_allocation || !admit(size)) return nullptr;
  void* p = std::malloc(size);
  if (p) g_live += malloc_usable_size(p);
  return p;
}
void* capped_realloc(void*, void* old, size_t size) {
  if (size > k_max_allocation) return nullptr;
  const size_t before = old ? malloc_usable_size(old) : 0;
  if (size > before && !admit(size - before)) return nullptr;
  void* p = std::realloc(old, size);
  if (p) g_live = g_live - before + malloc_usable_size(p);
  return p;
}
void plain_free(void*, void* ptr) {
  if (ptr) g_live -= malloc_usable_size(ptr);
  std::free(ptr);
}

const fz_alloc_context k_allocator{nullptr, capped_malloc, capped_realloc, plain_free};

}  // namespace

std::mutex& library_lock() { return g_lock; }

CallBudget::CallBudget() {
  g_call_limit = g_live > SIZE_MAX - k_call_budget ? SIZE_MAX : g_live + k_call_budget;
  g_call_over = false;
}
CallBudget::~CallBudget() {
  g_call_limit = SIZE_MAX;
  g_call_over = false;
}
bool CallBudget::exceeded() const { return g_call_over; }

void document_opened() { ++g_live_documents; }
void document_freed() { --g_live_documents; }

fz_context* ctx() {
  if (!g_ctx) {
    g_ctx = fz_new_context(&k_allocator, nullptr, FZ_STORE_DEFAULT);
    if (g_ctx) {
      // The engine reports through return values and FPDF_GetLastError;
      // MuPDF's own chatter would only clutter the program's diagnostics.
      fz_set_warning_callback(g_ctx, quiet, nullptr);
      fz_set_error_callback(g_ctx, quiet, nullptr);
    }
  }
  return g_ctx;
}

void set_last_error(unsigned long code) { t_last_error = code; }
unsigned long last_error() { return t_last_error; }

}  // namespace qm::engine

using namespace qm::engine;

extern "C" {

FPDF_EXPORT void FPDF_CALLCONV FPDF_InitLibrary(void) {
  std::lock_guard lock(library_lock());
  ctx();
}

FPDF_EXPORT void FPDF_CALLCONV FPDF_DestroyLibrary(void) {
  // A careless caller may still hold documents or pages: then the context
  // stays, so they remain valid; only cached resources are let go.
  std::lock_guard lock(library_lock());
  if (g_live_documents > 0) {
    if (g_ctx) fz_empty_store(g_ctx);
    return;
  }
  drop_context_if_unused();
}

FPDF_EXPORT unsigned long FPDF_CALLCONV FPDF_GetLastError(void) {
  std::lock_guard lock(library_lock());
  return last_error();
}

}
