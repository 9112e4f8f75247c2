#include "qm/thumbs/page_render.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/process.hpp"
#include "qm/thumbs/record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace qm::thumbs {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t ms_since(Clock::time_point t0) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}
std::uint64_t us_since(Clock::time_point t0) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
}

// round() on a float, halves away from zero, saturated into i32 (NaN → 0).
std::int32_t saturating_round(float v) {
    if (std::isnan(v)) return 0;
    float r = std::round(v);
    if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Switches off path objects smaller than `tiny_pt` both ways and drawn with a
// stroke thinner than `thin_pt`; returns how many.
std::uint32_t hide_tiny_paths(const pdf::PdfiumApi& api, FPDF_PAGE page, int count, float tiny_pt,
                              float thin_pt) {
    std::uint32_t hidden = 0;
    for (int i = 0; i < count; ++i) {
        FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page, i);
        if (!obj) continue;
        if (api.FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_PATH) continue;
        float left = 0, bottom = 0, right = 0, top = 0;
        if (!api.FPDFPageObj_GetBounds(obj, &left, &bottom, &right, &top)) continue;
        if (right - left >= tiny_pt || top - bottom >= tiny_pt) continue;
        float stroke = 0;
        if (!api.FPDFPageObj_GetStrokeWidth(obj, &stroke)) continue;
        if (stroke < thin_pt && api.FPDFPageObj_SetIsActive(obj, false)) ++hidden;
    }
    return hidden;
}

} // namespace

float hide_tiny_default_for(unsigned processors) { return processors > 4 ? 0.75f : 1.0f; }

float hide_tiny_default() {
    static const float value = hide_tiny_default_for(std::thread::hardware_concurrency());
    return value;
}

std::optional<float> parse_threshold(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body.front() == '-') return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    // from_chars would also take "nan(...)"; only the plain words count.
    if (body.find('(') != std::string_view::npos) return std::nullopt;
    float v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // A finite text beyond float's range reads as an infinity of its sign.
        v = body.front() == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (ptr != body.data() + body.size()) return std::nullopt;
    return v;
}

RenderSwitches render_switches(const platform::Config& cfg) {
    RenderSwitches sw;
    sw.full = cfg.is_set("QM_THUMB_FULL");
    sw.sizes = cfg.is_set("QM_SIZES");
    auto tiny = cfg.get("QM_HIDE_TINY");
    auto thin = cfg.get("QM_HIDE_THIN");
    sw.tiny = (tiny ? parse_threshold(*tiny) : std::nullopt).value_or(hide_tiny_default());
    sw.thin = (thin ? parse_threshold(*thin) : std::nullopt).value_or(1.0f);
    return sw;
}

std::optional<render::PageImage> render_thumbnail_page(const WorkerDocument& doc, std::uint32_t page_index,
                                                       std::uint32_t width, ThumbRenderStats& stats,
                                                       const RenderSwitches& sw) {
    const pdf::PdfiumApi& api = *doc.api;
    const auto t0 = Clock::now();
    if (page_index > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return std::nullopt;
    FPDF_PAGE page = api.FPDF_LoadPage(doc.doc, static_cast<int>(page_index));
    if (!page) return std::nullopt;
    // Pages stay loaded in the engine until closed; close each after use.
    struct Closer {
        const pdf::PdfiumApi& api;
        FPDF_PAGE page;
        ThumbRenderStats& stats;
        ~Closer() {
            auto tc = Clock::now();
            api.FPDF_ClosePage(page);
            stats.close_us += us_since(tc);
        }
    } closer{api, page, stats};

    const std::uint64_t load = ms_since(t0);
    const float w_pt = api.FPDF_GetPageWidthF(page);
    const float h_pt = api.FPDF_GetPageHeightF(page);
    const float scale = static_cast<float>(width) / std::max(w_pt, 1.0f);
    const int n = api.FPDFPage_CountObjects(page);
    // The engine counts no objects on a page it refuses (contents that inflate
    // past its limit, or past its memory budget): such a page cannot be drawn.
    if (n < 0) return std::nullopt;

    std::uint32_t hidden = 0;
    if (!sw.full && n >= k_hide_min_objects && (doc.raw || scale > 0.0f)) {
        hidden = hide_tiny_paths(api, page, n, sw.tiny / scale, sw.thin / scale);
    }
    stats.paths_hidden += hidden;
    const std::uint64_t hide = ms_since(t0) - load; // the clock is monotonic: never below `load`

    std::int32_t h = saturating_round(scale * std::max(h_pt, 1.0f));
    if (h < 2) h = 1;
    // A thumbnail that no reader would take is not drawn: a page 200 px wide
    // and 100,000 px tall would only cost memory.
    if (width == 0 || width > k_max_thumb_side || static_cast<std::uint32_t>(h) > k_max_thumb_side)
        return std::nullopt;

    // Drawn straight into the image's own rows: no second buffer, no copy.
    render::PageImage img;
    img.width = width;
    img.height = static_cast<std::uint32_t>(h);
    const std::size_t row = std::size_t{width} * 4;
    img.pixels.resize(row * img.height);
    FPDF_BITMAP bitmap = api.FPDFBitmap_CreateEx(static_cast<int>(width), h, FPDFBitmap_BGRA, img.pixels.data(),
                                                 static_cast<int>(row));
    if (!bitmap) return std::nullopt;
    api.FPDFBitmap_FillRect(bitmap, 0, 0, static_cast<int>(width), h, 0xFFFFFFFFu);
    api.FPDF_RenderPageBitmap(bitmap, page, 0, 0, static_cast<int>(width), h, 0,
                              FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    api.FPDFBitmap_Destroy(bitmap);

    stats.page_load_ms += load;
    stats.hide_ms += hide;
    stats.render_ms += ms_since(t0);
    return img;
}

std::uint32_t document_page_count(const WorkerDocument& doc, const RenderSwitches& sw) {
    const int count = std::max(0, doc.api->FPDF_GetPageCount(doc.doc));
    if (doc.raw && sw.sizes) {
        FS_SIZEF size{};
        auto t = Clock::now();
        for (int i = 0; i < count; ++i) doc.api->FPDF_GetPageSizeByIndexF(doc.doc, i, &size);
        (void)platform::write_all(2, fmt::format("[sizes] {} trang {} us\n", count, us_since(t)));
        t = Clock::now();
        for (int i = 0; i < count; ++i) doc.api->FPDF_GetPageSizeByIndexF(doc.doc, i, &size);
        (void)platform::write_all(2, fmt::format("[sizes] lần 2 {} us\n", us_since(t)));
    }
    return static_cast<std::uint32_t>(count);
}

} // namespace qm::thumbs
