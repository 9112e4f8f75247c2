#pragma once
// The slide compositor: one slide of the document drawn on the CPU into an
// RGBA bitmap of the output size: white, then the placed pages in stacking
// order (each cropped and scaled into its frame), then the marks. Exports,
// the presenter, the cube cache and the project thumbnail all use it.
#include "qm/core/model.hpp"
#include "qm/export/bitmap.hpp"
#include "qm/pdf/engine.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::exporter {

class TextFonts;

inline constexpr std::uint32_t k_min_output_size = 64;
inline constexpr std::uint32_t k_max_output_size = 7680;

// Pixels of a region of a page, already sized, from the page-image buffer:
// (pdf path, page, x0, y0, x1, y1 as fractions of the page, width, height) →
// width × height RGBA pixels, or nothing when the buffer cannot serve it.
using RegionReader = std::function<std::optional<std::vector<std::uint8_t>>(
    const std::string& pdf_path, std::uint32_t page, double x0, double y0, double x1, double y1,
    std::uint32_t width, std::uint32_t height)>;

struct ComposeContext {
    std::string pdf_path;
    TextFonts* fonts = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Empty: every page is rendered by the engine.
    RegionReader region_reader;
    // Render only the part of a page its frame shows (same scale and origin,
    // so the same pixels); off renders whole pages, for comparison.
    bool windowed_renders = true;
};

// The source PDF opened for composing: the file stays open (read through the
// engine's custom file access) until the document is closed. Create, use and
// destroy it with pdf_engine_lock() held.
class SourceDocument {
public:
    SourceDocument() = default;
    SourceDocument(SourceDocument&& other) noexcept;
    SourceDocument& operator=(SourceDocument&& other) noexcept;
    SourceDocument(const SourceDocument&) = delete;
    SourceDocument& operator=(const SourceDocument&) = delete;
    ~SourceDocument();

    const pdf::PdfiumApi* api() const { return api_; }
    FPDF_DOCUMENT get() const { return doc_; }
    void close();

private:
    friend std::expected<SourceDocument, std::string> open_source_document(const std::string& path);

public:
    struct File;  // the open file behind the engine's reads

private:
    const pdf::PdfiumApi* api_ = nullptr;
    FPDF_DOCUMENT doc_ = nullptr;
    File* file_ = nullptr;
};

// Binds the engine for export work when needed and opens the file without a
// password. Caller holds pdf_engine_lock(). Error: "mở {path}: {cause}".
std::expected<SourceDocument, std::string> open_source_document(const std::string& path);

// The same, taking pdf_engine_lock() for the open.
std::expected<SourceDocument, std::string> open_source_document_locked(const std::string& path);

// Closes the document under pdf_engine_lock() when it goes, whatever the work
// in between returned.
struct CloseUnderEngineLock {
    SourceDocument& document;
    ~CloseUnderEngineLock();
};

// The bitmap size of a requested output size: both sides scaled by one
// factor so that the longer is at most 7680 pixels (the slide keeps its shape,
// so placed pages and marks keep their places), then each side kept at least
// 64. 8192 × 4608 gives 7680 × 4320; 10 × 10 gives 64 × 64.
struct OutputSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const OutputSize&) const = default;
};
OutputSize fit_output_size(std::uint32_t width, std::uint32_t height);
// Nearest integer, halves away from zero; NaN gives 0, huge values saturate.
std::int64_t round_half_away(double v);

// One slide (a white bitmap when the index is past the list). The caller holds
// pdf_engine_lock() and keeps the document open. Errors: "render p{}: {}",
// "compose slide {}: Cannot allocate memory" (slide counted from 1).
std::expected<SlideBitmap, std::string> compose_slide_bitmap(const SourceDocument& document,
                                                             const std::vector<core::Slide>& slides, size_t index,
                                                             const ComposeContext& context);

// Takes the engine lock for the whole call, opens the source once and composes
// the listed slides; indices past the list are skipped.
std::expected<std::vector<SlideBitmap>, std::string> compose_slides(const std::string& pdf_path,
                                                                    const std::vector<core::Slide>& slides,
                                                                    const std::vector<size_t>& indices,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    TextFonts& fonts,
                                                                    const RegionReader& region_reader = {});

// One slide; "slide ngoài phạm vi" when the index is past the list.
std::expected<SlideBitmap, std::string> compose_slide_by_index(const std::string& pdf_path,
                                                               const std::vector<core::Slide>& slides, size_t index,
                                                               std::uint32_t width, std::uint32_t height,
                                                               TextFonts& fonts,
                                                               const RegionReader& region_reader = {});

} // namespace qm::exporter
