#pragma once
// The vector-PDF writer lives in a module of our own (libqm-vector-pdf.so,
// beside the program) that is opened on the first vector-PDF export: QPDF and
// the TLS libraries it pulls in would otherwise be loaded and relocated before
// main on every start, for a feature most runs never use.
#include "qm/export/vector_pdf.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::exporter {

inline constexpr const char* k_vector_pdf_module_file = "libqm-vector-pdf.so";
// The one symbol the module exports: a function returning its table.
inline constexpr const char* k_vector_pdf_module_entry = "qm_vector_pdf_module_v1";
// Overrides the search with one path (tests, and trying another build).
inline constexpr const char* k_vector_pdf_module_variable = "QM_VECTOR_PDF_MODULE";

using ExportVectorPdfFn = std::expected<void, std::string> (*)(const std::string& source_path,
                                                               const std::vector<core::Slide>& slides,
                                                               const PdfExportOptions& options,
                                                               const std::filesystem::path& destination);

// C++ types cross the boundary (the module is built with the program, by the
// same compiler); the stamp catches a module left from a build whose types
// had another layout.
inline constexpr std::uint64_t vector_pdf_module_stamp() {
    constexpr std::uint64_t interface_version = 2;
    return interface_version << 48 ^ std::uint64_t{sizeof(core::Slide)} << 32 ^
           std::uint64_t{sizeof(PdfExportOptions)} << 16 ^ std::uint64_t{sizeof(std::filesystem::path)} << 8 ^
           std::uint64_t{sizeof(std::string)};
}

struct VectorPdfModule {
    std::uint64_t stamp = 0;
    ExportVectorPdfFn export_vector_pdf = nullptr;
};

using VectorPdfModuleEntry = const VectorPdfModule* (*)();

struct VectorPdfModuleSearch {
    std::optional<std::string> override_path;          // QM_VECTOR_PDF_MODULE, when set
    std::optional<std::filesystem::path> exe_path;     // the running executable
    std::optional<std::filesystem::path> build_fallback;  // only in test executables
};

// Where the module is looked for, in order: the override alone when it is set
// and not empty; else beside the executable, in its lib/, the build tree's.
std::vector<std::filesystem::path> vector_pdf_module_candidates(const VectorPdfModuleSearch& search);

// Opens the module at `path` and checks its table; every failure is a text
// starting "pdf export module: ". A module once opened stays loaded.
std::expected<const VectorPdfModule*, std::string> load_vector_pdf_module(const std::filesystem::path& path);

// The first candidate of this process's search that exists, opened (once per
// path); "pdf export module: not found (looked for ...)" when none does.
std::expected<const VectorPdfModule*, std::string> vector_pdf_module();

// export_vector_pdf through the module; the module's failure when it cannot be had.
std::expected<void, std::string> export_vector_pdf_through_module(const std::string& source_path,
                                                                  const std::vector<core::Slide>& slides,
                                                                  const PdfExportOptions& options,
                                                                  const std::filesystem::path& destination);

} // namespace qm::exporter
