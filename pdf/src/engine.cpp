/*
 * Loads the PDFium shared library at run time, resolves its exports into a function table and
 * installs one table for the process. load_engine_library opens a library and fills a table,
 * bind_pdfium_at publishes it with a compare-exchange, and the functions after it decide which
 * paths to try and what to do when one fails. An installed table is never replaced, so pdfium()
 * keeps returning the same pointer. Failures travel back as a BindError or as plain text.
 */
#include <qm/pdf/engine.hpp>

#include "diag.hpp"

#include <fmt/format.h>

#include <atomic>
#include <dlfcn.h>

namespace qm::pdf {
namespace fs = std::filesystem;

namespace {

std::atomic<const PdfiumApi*> g_installed{nullptr};
// The reference that keeps the installed binding's library loaded.
std::atomic<std::shared_ptr<const LoadedEngine>*> g_installed_engine{nullptr};

const char* k_already_bound = "the PDF engine is already bound in this process";

void release_engine(LoadedEngine* e) {
  if (e && e->handle) ::dlclose(e->handle);
  delete e;
}

}  // namespace

const PdfiumApi* pdfium() { return g_installed.load(std::memory_order_acquire); }

std::mutex& pdf_engine_lock() {
  // Leaked on purpose: engine jobs may still run while statics are destroyed.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Opens and resolves without installing, so a caller can hold a table of its own. RTLD_NOW makes
// unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the library's symbols out
// of the lookup for libraries loaded afterwards.
std::expected<std::shared_ptr<const LoadedEngine>, BindError> load_engine_library(const fs::path& path) {
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* err = ::dlerror();
    return std::unexpected(BindError{BindFailure::load_failed, err ? err : "cannot load " + path.string()});
  }
  // Owns the handle from this line on, so the early return inside the macro below closes the
  // library too.
  std::shared_ptr<LoadedEngine> engine(new LoadedEngine{handle, {}}, release_engine);
#define QM_PDF_RESOLVE(name)                                                                       \
  engine->api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                  \
  if (!engine->api.name)                                                                           \
    return std::unexpected(BindError{BindFailure::missing_export,                                  \
                                     fmt::format("{}: missing export {}", path.string(), #name)});
  QM_FPDF_EXPORTS(QM_PDF_RESOLVE)
#undef QM_PDF_RESOLVE
  return engine;
}

// An existing binding gives already_bound, but losing a race after that check is a success that
// returns the winner's table.
std::expected<const PdfiumApi*, BindError> bind_pdfium_at(const fs::path& path) {
  if (pdfium()) return std::unexpected(BindError{BindFailure::already_bound, k_already_bound});
  auto loaded = load_engine_library(path);
  if (!loaded) return std::unexpected(loaded.error());
  // The installed binding lives as long as the process: this reference is
  // never dropped, so its library is never released.
  auto* keep = new std::shared_ptr<const LoadedEngine>(*loaded);
  const PdfiumApi* table = &(*keep)->api;
  const PdfiumApi* expected = nullptr;
  // On failure the exchange writes the winner's pointer into expected. The losing library is
  // closed when loaded goes out of scope, after the delete below has dropped the other reference.
  if (!g_installed.compare_exchange_strong(expected, table, std::memory_order_acq_rel)) {
    delete keep;  // another thread won; its binding is the one in use
    return expected;
  }
  g_installed_engine.store(keep, std::memory_order_release);
  table->FPDF_InitLibrary();
  return table;
}

std::expected<const PdfiumApi*, std::string> bind_pdfium_default() {
  if (auto* api = pdfium()) return api;
  std::optional<fs::path> beside;
  if (auto exe = locate_inputs().exe_path; exe && exe->has_parent_path())
    beside = exe->parent_path() / k_engine_file_name;
  auto attempt = beside ? bind_pdfium_at(*beside)
                        : std::expected<const PdfiumApi*, BindError>(
                              std::unexpected(BindError{BindFailure::load_failed, ""}));
  // Only a library that would not open leads to the second try; one that opened but lacks an
  // export ends the search. With no folder to look in, the load_failed made above leads here as
  // well.
  if (!attempt && attempt.error().kind == BindFailure::load_failed)
    attempt = bind_pdfium_at(k_engine_file_name);  // the system's library search path
  if (attempt) return *attempt;
  // Covers already_bound, when another thread installed its table after the first check.
  if (auto* api = pdfium()) return api;
  return std::unexpected(std::string(k_no_pdfium_library));
}

// Caches the first handle for later calls; a failure is not cached, so the next call searches
// again. cell_lock is free during the search, so two callers may both get that far, and the check
// before the store gives both the same handle.
std::expected<PdfEngineHandle, std::string> bind_pdfium_for_export() {
  // Never destroyed: an export may start while the program exits.
  static std::mutex& cell_lock = *new std::mutex;
  static PdfEngineHandle& cell = *new PdfEngineHandle;
  {
    std::lock_guard g(cell_lock);
    if (cell) return cell;
  }
  std::expected<const PdfiumApi*, std::string> bound = std::unexpected(std::string());
  if (auto path = locate_pdfium_for_export()) {
    if (auto at = bind_pdfium_at(*path)) {
      detail::write_diag(fmt::format("[export] pdfium bound: {}\n", path->string()));
      bound = *at;
    }
  }
  if (!bound) bound = bind_pdfium_default();
  if (!bound) return std::unexpected(bound.error());
  auto handle = std::make_shared<const PdfEngine>(PdfEngine{*bound});
  std::lock_guard g(cell_lock);
  if (!cell) cell = handle;
  return cell;
}

// The roles differ in what they log and whether they fall back: render_thread logs and falls back,
// document_thread falls back silently, thumb_worker logs and gives up.
std::expected<const PdfiumApi*, std::string> bind_pdfium_for_role(EngineRole role) {
  auto path = locate_pdfium_for_render();
  switch (role) {
    case EngineRole::render_thread:
      if (!path) {
        detail::write_diag("[render] pdfium.dll not found next to exe, trying system library\n");
      } else if (auto at = bind_pdfium_at(*path)) {
        detail::write_diag(fmt::format("[render] pdfium.dll loaded: {}\n", path->string()));
        return *at;
      } else {
        detail::write_diag(fmt::format("[render] pdfium.dll at {} could not be bound ({}), trying system library\n",
                                       path->string(), at.error().text));
      }
      return bind_pdfium_default();
    case EngineRole::document_thread:
      if (path)
        if (auto at = bind_pdfium_at(*path)) return *at;
      return bind_pdfium_default();
    case EngineRole::thumb_worker:
      if (!path) {
        detail::write_diag("[thumb-worker] pdfium.dll not found\n");
        return std::unexpected(std::string(k_no_pdfium_library));
      }
      if (auto at = bind_pdfium_at(*path)) return *at;
      else {
        detail::write_diag(fmt::format("[thumb-worker] bind failed: {}\n", at.error().text));
        return std::unexpected(at.error().text);
      }
  }
  return std::unexpected(std::string(k_no_pdfium_library));
}

std::string engine_error_text(unsigned long code) {
  switch (code) {
    case FPDF_ERR_SUCCESS: return "success";
    case FPDF_ERR_FILE: return "file not found or could not be opened";
    case FPDF_ERR_FORMAT: return "file not in PDF format or corrupted";
    case FPDF_ERR_PASSWORD: return "password required or incorrect password";
    case FPDF_ERR_SECURITY: return "unsupported security scheme";
    case FPDF_ERR_PAGE: return "page not found or content error";
    default: return "unknown error";
  }
}

}  // namespace qm::pdf
