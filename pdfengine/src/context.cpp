#include "engine.hpp"

namespace qm::engine {
namespace {

fz_context* g_ctx = nullptr;
thread_local unsigned long t_last_error = FPDF_ERR_SUCCESS;

void quiet(void*, const char*) {}

}  // namespace

std::mutex& library_lock() {
  static std::mutex* lock = new std::mutex;  // outlives every static destructor
  return *lock;
}

fz_context* ctx() {
  if (!g_ctx) {
    g_ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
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
  // Documents, pages and bitmaps may outlive this call in a careless caller;
  // keeping the context keeps them valid. It goes when the process ends.
  std::lock_guard lock(library_lock());
  if (fz_context* c = ctx()) fz_empty_store(c);
}

FPDF_EXPORT unsigned long FPDF_CALLCONV FPDF_GetLastError(void) { return last_error(); }

}
