// Locating and binding the PDF engine library at run time, and the one lock
// that serialises all engine work inside a process.
#pragma once

#include <qm/fpdf_api.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qm::pdf {

// One member per engine export, named like the export.
struct PdfiumApi {
#define QM_PDF_API_MEMBER(name) decltype(&::name) name = nullptr;
  QM_FPDF_EXPORTS(QM_PDF_API_MEMBER)
#undef QM_PDF_API_MEMBER
};

// The process-wide binding, or nullptr while none is installed.
const PdfiumApi* pdfium();

// Held for the whole of one engine job (open, render, import, save, close).
// Not re-entrant. Never destroyed, so it stays usable during process exit.
std::mutex& pdf_engine_lock();

inline constexpr const char* k_no_pdfium_library = "No Pdfium library found";
inline constexpr const char* k_engine_file_name = "libpdfium.so";

// What the search looks at; gathered from the process by locate_inputs().
struct LocateInputs {
  std::optional<std::string> pdfium_path_env;        // PDFIUM_PATH, when set
  std::optional<std::filesystem::path> exe_path;     // the running executable
  std::optional<std::filesystem::path> build_fallback;  // only in test executables
};

LocateInputs locate_inputs();
// The search itself: PDFIUM_PATH, the executable's folder, its lib/, the
// upward walk for vendor/pdfium/libpdfium.so, the build-tree fallback.
std::optional<std::filesystem::path> locate_pdfium(const LocateInputs& in);
std::optional<std::filesystem::path> locate_pdfium_for_render();
std::optional<std::filesystem::path> locate_pdfium_for_export();

enum class BindFailure { already_bound, load_failed, missing_export };
struct BindError {
  BindFailure kind;
  std::string text;
};

// A library loaded with every export resolved, owned by its holder alone
// (never installed process-wide). The library stays loaded for the process.
struct LoadedEngine {
  void* handle = nullptr;
  PdfiumApi api;
};
std::expected<std::shared_ptr<const LoadedEngine>, BindError> load_engine_library(
    const std::filesystem::path& path);

// Loads, resolves and installs the process-wide binding. Fails with
// already_bound (nothing loaded) when a binding is installed.
std::expected<const PdfiumApi*, BindError> bind_pdfium_at(const std::filesystem::path& path);

// The fallback: the installed binding, else the executable's folder, else the
// system library search path; never the current folder.
std::expected<const PdfiumApi*, std::string> bind_pdfium_default();

// Proof that the engine is bound, shared by merges, cuts and exports.
struct PdfEngine {
  const PdfiumApi* api = nullptr;
};
using PdfEngineHandle = std::shared_ptr<const PdfEngine>;

// Binds once per process (the second call does no search and prints nothing).
// Callers hold pdf_engine_lock(). Fails with k_no_pdfium_library.
std::expected<PdfEngineHandle, std::string> bind_pdfium_for_export();

// Binding by the roles that bind once at their start, each with its own
// diagnostic lines on standard error.
enum class EngineRole { render_thread, document_thread, thumb_worker };
std::expected<const PdfiumApi*, std::string> bind_pdfium_for_role(EngineRole role);

// For the page buffer worker, which loads the engine privately: the search,
// writing "[buf-worker] không thấy pdfium" when nothing is found.
std::optional<std::filesystem::path> locate_pdfium_for_buf_worker();

// The description of an FPDF_GetLastError code (0..6; others count as 1).
std::string engine_error_text(unsigned long code);

}  // namespace qm::pdf
