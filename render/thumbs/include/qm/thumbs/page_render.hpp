#pragma once
// Drawing one page of a worker's document as a thumbnail, with tiny thin
// paths switched off on very busy pages.
#include "qm/pdf/engine.hpp"
#include "qm/render/messages.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::platform {
class Config;
}

namespace qm::thumbs {

// The document a worker draws from: its own engine table (raw loading) or the
// installed binding.
struct WorkerDocument {
    const pdf::PdfiumApi* api = nullptr;
    FPDF_DOCUMENT doc = nullptr;
    bool raw = true;
};

// The counters of one worker run, printed in its summary line.
struct ThumbRenderStats {
    std::uint64_t render_ms = 0;
    std::uint64_t page_load_ms = 0;
    std::uint64_t hide_ms = 0;
    std::uint64_t write_us = 0;
    std::uint64_t close_us = 0;
    std::uint32_t pages_written = 0;
    std::uint32_t paths_hidden = 0;
};

// Pages with at least this many objects take the hiding step.
inline constexpr int k_hide_min_objects = 3000;

// 0.75 px with more than four processors, else 1.0 px.
float hide_tiny_default_for(unsigned processors);
// The same for this machine, computed once.
float hide_tiny_default();

// A threshold from the environment: a whole single-precision number (optional
// sign, fraction, exponent, or inf/infinity/nan in any case); else nothing.
std::optional<float> parse_threshold(std::string_view text);

// The switches as they stand in the configuration record.
struct RenderSwitches {
    bool full = false;   // QM_THUMB_FULL: no hiding
    float tiny = 1.0f;   // QM_HIDE_TINY, thumbnail pixels
    float thin = 1.0f;   // QM_HIDE_THIN, thumbnail pixels
    bool sizes = false;  // QM_SIZES: time the page-size lookups
};
RenderSwitches render_switches(const platform::Config& cfg);

// The thumbnail of `page` at `width`, or nothing when the page cannot be
// loaded or drawn. A page whose thumbnail would be taller (or wider) than a
// record can carry is not drawn at all. The page is closed before returning.
std::optional<render::PageImage> render_thumbnail_page(const WorkerDocument& doc, std::uint32_t page,
                                                       std::uint32_t width, ThumbRenderStats& stats,
                                                       const RenderSwitches& sw);

// The page count (negative counts as 0). With `sw.sizes` on a raw document the
// page-size lookups are timed twice and reported on standard error.
std::uint32_t document_page_count(const WorkerDocument& doc, const RenderSwitches& sw);

} // namespace qm::thumbs
