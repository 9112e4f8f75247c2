/*
 * Runs page counting, measuring and drawing on the PDF engine, one job at a time under the engine
 * lock. The two functions ending in _locked rely on the caller's lock, while the render steps and
 * close_document take it themselves. Both render steps follow the same path: check the request,
 * load the page, fill a bitmap with white, draw, and copy the pixels out. Failures come back as an
 * error text or an empty value.
 */
#include "engine_ops.hpp"

#include "qm/pdf/handles.hpp"
#include "qm/render/page_render.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qm::render::detail {

namespace {
// Far above any request the UI makes (8192 px previews); stops absurd allocations.
constexpr std::uint64_t kMaxBitmapBytes = 1ull << 30;

// The RGBA rows of a drawn bitmap, without the stride's padding.
std::expected<PageImage, std::string> copy_pixels(const pdf::PdfiumApi* api, const pdf::PdfBitmap& bitmap) {
    PageImage out;
    out.width = static_cast<std::uint32_t>(api->FPDFBitmap_GetWidth(bitmap.get()));
    out.height = static_cast<std::uint32_t>(api->FPDFBitmap_GetHeight(bitmap.get()));
    const int stride = api->FPDFBitmap_GetStride(bitmap.get());
    const auto* buffer = static_cast<const std::uint8_t*>(api->FPDFBitmap_GetBuffer(bitmap.get()));
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    // Checked before any copy: a stride shorter than a row would make the loop read past the row's
    // end.
    if (!buffer || stride < 0 || static_cast<std::size_t>(stride) < row)
        return std::unexpected(std::string("bitmap buffer unavailable"));
    out.pixels.resize(row * out.height);
    // The source advances by stride and the target by row. At 3 pixels wide a row is 12 bytes;
    // with a stride of 16, the last 4 bytes of each source row are skipped.
    for (std::uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.pixels.data() + y * row, buffer + static_cast<std::size_t>(y) * stride, row);
    return out;
}
}  // namespace

std::uint32_t page_count_locked(const Document& doc) {
    if (!doc) return 0;
    const int n = doc.api()->FPDF_GetPageCount(doc.get());
    // A zero or negative count from the engine becomes 0, so it cannot turn into a huge unsigned
    // number.
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::optional<PageSize> page_size_locked(const Document& doc, std::uint32_t page) {
    // The engine takes a signed index; a larger page number would turn negative in the cast.
    if (!doc || page > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    const auto* api = doc.api();
    FS_SIZEF size{};
    if (api->FPDF_GetPageSizeByIndexF(doc.get(), static_cast<int>(page), &size))
        return PageSize{size.width, size.height};
    // The page loaded here is closed on return, still under the caller's lock.
    pdf::PdfPage loaded(api, api->FPDF_LoadPage(doc.get(), static_cast<int>(page)));
    if (!loaded) return std::nullopt;
    return PageSize{api->FPDF_GetPageWidthF(loaded.get()), api->FPDF_GetPageHeightF(loaded.get())};
}

std::expected<PageImage, std::string> render_page_step(const Document& doc, std::uint32_t page,
                                                       std::uint32_t width, std::uint32_t max_height) {
    std::lock_guard engine(pdf::pdf_engine_lock());
    if (!doc) return std::unexpected(std::string("no document"));
    if (page > static_cast<std::uint32_t>(INT_MAX)) return std::unexpected(std::string("page index out of range"));
    const auto* api = doc.api();
    pdf::PdfPage loaded(api, api->FPDF_LoadPage(doc.get(), static_cast<int>(page)));
    if (!loaded) return std::unexpected(std::string("FPDF_LoadPage failed"));
    const auto size = fit_render_size(api->FPDF_GetPageWidthF(loaded.get()), api->FPDF_GetPageHeightF(loaded.get()),
                                      width, max_height);
    // At 4 bytes a pixel, 16384 × 16384 is exactly the limit and still passes. The INT_MAX tests
    // keep the casts below from going negative.
    if (static_cast<std::uint64_t>(size.width) * size.height * 4 > kMaxBitmapBytes || size.width > INT_MAX ||
        size.height > INT_MAX)
        return std::unexpected(std::string("bitmap too large"));
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    pdf::PdfBitmap bitmap(api, api->FPDFBitmap_Create(w, h, 1));
    if (!bitmap) return std::unexpected(std::string("FPDFBitmap_Create failed"));
    // The bitmap has an alpha channel and the page paints only its own marks, so the white must be
    // laid down first.
    api->FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
    // The engine draws BGRA by default; the reverse flag gives the RGBA order that copy_pixels
    // hands on unchanged. FPDF_ANNOT draws the annotations too.
    api->FPDF_RenderPageBitmap(bitmap.get(), loaded.get(), 0, 0, w, h, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);

    return copy_pixels(api, bitmap);  // bitmap destroyed, then the page closed, both under the lock
}

std::expected<PageImage, std::string> render_region_step(const Document& doc, std::uint32_t page, double x0,
                                                         double y0, double x1, double y1, std::uint32_t width,
                                                         std::uint32_t height) {
    // Taken before the page and bitmap handles exist, so it is released after they are destroyed,
    // on the error returns too.
    std::lock_guard engine(pdf::pdf_engine_lock());
    if (!doc) return std::unexpected(std::string("no document"));
    if (page > static_cast<std::uint32_t>(INT_MAX)) return std::unexpected(std::string("page index out of range"));
    // Zero sides are refused here. With both sides at most INT_MAX, the product times 4 fits in 64
    // bits, so the side tests catch any size whose product could wrap.
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX ||
        static_cast<std::uint64_t>(width) * height * 4 > kMaxBitmapBytes)
        return std::unexpected(std::string("bitmap too large"));
    // The whole page at the scale of the region, and the region's corner in it.
    const double page_w = std::round(width / (x1 - x0));
    const double page_h = std::round(height / (y1 - y0));
    const double left = std::round(x0 * page_w), top = std::round(y0 * page_h);
    // Written as a negated "all in range" so that NaN is refused as well. An empty region (x0
    // equal to x1) divides by zero, giving an infinite page_w that fails here.
    if (!(page_w >= 1 && page_h >= 1 && page_w <= INT_MAX && page_h <= INT_MAX && left <= INT_MAX && top <= INT_MAX))
        return std::unexpected(std::string("page scale out of range"));
    const auto* api = doc.api();
    pdf::PdfPage loaded(api, api->FPDF_LoadPage(doc.get(), static_cast<int>(page)));
    if (!loaded) return std::unexpected(std::string("FPDF_LoadPage failed"));
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    pdf::PdfBitmap bitmap(api, api->FPDFBitmap_Create(w, h, 1));
    if (!bitmap) return std::unexpected(std::string("FPDFBitmap_Create failed"));
    api->FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
    // The negative offset puts the region's corner at the bitmap's origin; the parts of the page
    // outside the bitmap are clipped. In the example above the page is drawn from x = -200.
    api->FPDF_RenderPageBitmap(bitmap.get(), loaded.get(), -static_cast<int>(left), -static_cast<int>(top),
                               static_cast<int>(page_w), static_cast<int>(page_h), 0,
                               FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    return copy_pixels(api, bitmap);
}

void close_document(std::optional<Document>& doc) {
    if (!doc) return;
    // Destroying the document calls into the engine, hence the lock; with no document the lock is
    // not touched.
    std::lock_guard engine(pdf::pdf_engine_lock());
    doc.reset();
}

}  // namespace qm::render::detail
