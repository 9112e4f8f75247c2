// Engine jobs over whole files: merging several PDFs into one working PDF and
// cutting a run of pages out of one. Both hold pdf_engine_lock() for their
// whole run, so they are ordered with page renders in this process. Inputs are
// only read; the output is written to a hidden sibling and renamed, so a
// failure leaves no file behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qm::pdf {

inline constexpr const char* k_no_merge_inputs = "merge_pdfs: không có tệp nguồn";

// The page count of every input, in input order. Errors: "mở {}: {}",
// "gộp {}: {}", "lưu {}: {}", k_no_merge_inputs, k_no_pdfium_library.
std::expected<std::vector<std::int32_t>, std::string> merge_pdfs(
    std::span<const std::filesystem::path> inputs, const std::filesystem::path& output);

// Writes `source` without its pages [start, start + count) (0-based) to
// `output`. Errors are the engine's bare descriptions.
std::expected<void, std::string> cut_pdf_pages(const std::filesystem::path& source,
                                               const std::filesystem::path& output, int start,
                                               int count);

// Output names in the temporary folder. Adds and removals share one counter,
// so every job gets a file of its own.
std::filesystem::path merged_add_output(const std::filesystem::path& temp_dir);
std::filesystem::path remove_output(const std::filesystem::path& temp_dir);
std::filesystem::path startup_merge_output(const std::filesystem::path& temp_dir);

}  // namespace qm::pdf
