#pragma once
// The slides as a PDF whose source pages stay vector: each source page placed
// becomes one form object holding its own content operators and a copy of its
// resources; marks are PDF operators on top, text in two embedded TrueType
// fonts. Built in memory with QPDF and written to a hidden sibling that is
// renamed onto the destination.
#include "qm/core/model.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::exporter {

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct PdfExportOptions {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::optional<std::pair<FontBytes, FontBytes>> fonts;  // regular, bold
    // Receives QPDF's warnings about the source and the output as "[export] "
    // lines (each ending in a line feed); standard error when empty.
    std::function<void(const std::string&)> log;
    // Asked before each slide and each block written: true ends the export
    // with "export stopped", the destination untouched and no temporary left
    // (the program's exit asks through it; the module has its own copy of the
    // stop flag, which nobody sets).
    std::function<bool()> stopped;
    // Told once when the finished deck starts going into its temporary file.
    std::function<void()> writing;
    // Asked once the deck is written and synced, right before the temporary
    // is renamed onto the destination: false ends the export as stopped. The
    // program claims the publish here (claim_publish), so that a stop asked
    // from then on is refused rather than shown and then ignored. Empty:
    // `stopped` is asked instead.
    std::function<bool()> may_publish;
};

// Decoded content above this size per page fails the export.
inline constexpr std::uint64_t k_max_page_content_bytes = std::uint64_t{256} << 20;

// Nothing, or: "trùng PDF gốc", "load pdf: {}", a font text, "thiếu trang {}",
// "export stopped",
// "trang thiếu MediaBox/CropBox", "content ref?", "Contents kiểu lạ",
// "save {}: {}", "rename {}: {}". On failure the destination is
// untouched and no temporary remains.
std::expected<void, std::string> export_vector_pdf(const std::string& source_path,
                                                   const std::vector<core::Slide>& slides,
                                                   const PdfExportOptions& options,
                                                   const std::filesystem::path& destination);

} // namespace qm::exporter
