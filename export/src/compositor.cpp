/*
 * Turns slides into RGBA bitmaps. Each one starts white, receives its placed pages from the lowest
 * z to the highest, and gets its marks last. A page's pixels come from the region reader when that
 * delivers exactly the asked size, and otherwise from PDFium, drawn straight into the slide or
 * through a second bitmap that is then sampled. Engine calls need pdf_engine_lock held:
 * compose_slides takes it around opening, rendering and closing, while open_source_document,
 * compose_slide_bitmap and SourceDocument::close take no lock themselves.
 */
#include "qm/export/compositor.hpp"

#include "qm/export/marks.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/pdf/handles.hpp"
#include "qm/platform/memory.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::exporter {

// PDFium keeps the pointer to access and reads through it until the document is closed, and access
// in turn points at fd. The struct therefore lives on the heap, where its address stays the same
// when the SourceDocument is moved.
struct SourceDocument::File {
    int fd = -1;
    FPDF_FILEACCESS access{};
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

SourceDocument::SourceDocument(SourceDocument&& o) noexcept
    : api_(o.api_), doc_(std::exchange(o.doc_, nullptr)), file_(std::exchange(o.file_, nullptr)) {}

SourceDocument& SourceDocument::operator=(SourceDocument&& o) noexcept {
    if (this != &o) {
        close();
        api_ = o.api_;
        doc_ = std::exchange(o.doc_, nullptr);
        file_ = std::exchange(o.file_, nullptr);
    }
    return *this;
}

SourceDocument::~SourceDocument() { close(); }

// The document is closed before the file, because the engine may still read through the callback
// until then. Both pointers are nulled on the way, so a second call does nothing; compose_slides
// relies on this when it closes early and the destructor runs later.
void SourceDocument::close() {
    if (doc_) api_->FPDF_CloseDocument(std::exchange(doc_, nullptr));
    delete std::exchange(file_, nullptr);
}

std::expected<SourceDocument, std::string> open_source_document(const std::string& path) {
    auto fail = [&](std::string_view cause) { return std::unexpected(fmt::format("mở {}: {}", path, cause)); };
    auto engine = pdf::bind_pdfium_for_export();
    if (!engine) return fail(engine.error());
    const pdf::PdfiumApi* api = (*engine)->api;
    // Non-blocking open, so that a FIFO in the file's place cannot hang the export.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    // From here the descriptor has an owner, so each early return below closes it.
    auto file = std::make_unique<SourceDocument::File>();
    file->fd = fd;
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) > ULONG_MAX) return fail("not a PDF file");
    file->access.m_FileLen = static_cast<unsigned long>(st.st_size);
    file->access.m_GetBlock = pdf::read_fd_block;
    file->access.m_Param = &file->fd;
    FPDF_DOCUMENT doc = api->FPDF_LoadCustomDocument(&file->access, nullptr);
    if (!doc) return fail(pdf::engine_error_text(api->FPDF_GetLastError()));
    SourceDocument out;
    out.api_ = api;
    out.doc_ = doc;
    out.file_ = file.release();
    return out;
}

// For callers that do not hold the engine lock yet; compose_slides already has it and calls the
// plain version. The lock is gone again on return, so the document must later be closed under it,
// as CloseUnderEngineLock does.
std::expected<SourceDocument, std::string> open_source_document_locked(const std::string& path) {
    std::lock_guard engine(pdf::pdf_engine_lock());
    return open_source_document(path);
}

// Closing explicitly here keeps the engine call inside the lock; the document's own destructor
// then finds null handles and has nothing left to do.
CloseUnderEngineLock::~CloseUnderEngineLock() {
    std::lock_guard engine(pdf::pdf_engine_lock());
    document.close();
}

// One factor scales both sides, so the shape is kept: 8192 × 4608 gets 7680 / 8192 = 0.9375 and
// becomes 7680 × 4320. The clamp raises a tiny or zero side to k_min_output_size, which can change
// the proportions of a very narrow slide.
OutputSize fit_output_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t longer = std::max(width, height);
    // Each side capped on its own would squash the slide (8192 × 4608 became
    // 7680 × 4608, and the pages moved off the places the editor shows).
    const double factor = longer > k_max_output_size ? static_cast<double>(k_max_output_size) / longer : 1.0;
    auto side = [&](std::uint32_t v) {
        const std::int64_t scaled = round_half_away(static_cast<double>(v) * factor);
        return static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(scaled, k_min_output_size, k_max_output_size));
    };
    return {side(width), side(height)};
}

// NaN gives 0. The limit of 4.0e15 lies below 2^53, so every whole number in range is exact in a
// double and the cast cannot overflow. Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t round_half_away(double v) {
    if (!(v == v)) return 0;
    constexpr double lim = 4.0e15;
    return static_cast<std::int64_t>(std::round(std::clamp(v, -lim, lim)));
}

namespace {

constexpr std::int64_t k_max_render_side = INT_MAX;

struct Frame {
    std::int64_t px, py, pw, ph;
    // The part of the frame inside the slide: columns [c_lo, c_hi), rows [r_lo, r_hi).
    std::int64_t c_lo, c_hi, r_lo, r_hi;
    bool visible() const { return c_lo < c_hi && r_lo < r_hi; }
};

// Positions and width are percentages of the slide; the height follows from the width and the
// page's aspect, not from H. With W = 1920, w = 50 and x = -10, pw is 960 and px is -192, so c_lo
// is 192 and c_hi is 960: the first 192 columns hang off the left edge. The minimum of 2 keeps
// later divisions by pw and ph valid.
Frame frame_of(const core::PlacedPage& item, std::uint32_t W, std::uint32_t H) {
    Frame f{};
    const float Wf = static_cast<float>(W), Hf = static_cast<float>(H);
    f.pw = std::max<std::int64_t>(round_half_away(item.w / 100.0f * Wf), 2);
    f.ph = std::max<std::int64_t>(round_half_away(static_cast<double>(f.pw) / core::divisor_aspect(item.aspect)), 2);
    f.px = round_half_away(item.x / 100.0f * Wf);
    f.py = round_half_away(item.y / 100.0f * Hf);
    f.c_lo = std::max<std::int64_t>(0, -f.px);
    f.c_hi = std::min<std::int64_t>(f.pw, std::int64_t{W} - f.px);
    f.r_lo = std::max<std::int64_t>(0, -f.py);
    f.r_hi = std::min<std::int64_t>(f.ph, std::int64_t{H} - f.py);
    return f;
}

// Takes the visible part of the frame from the region reader. Frame columns and rows become
// fractions of the whole page, shifted by the crop: with crop.left and crop.right 0.1 and pw 1000,
// column 250 lies at 0.1 + 0.8 × 0.25 = 0.3. On false nothing has been written, so the caller can
// still render the page.
bool copy_from_buffer(SlideBitmap& out, const core::PlacedPage& item, const core::Crop& crop, const Frame& f,
                      const ComposeContext& ctx) {
    // Ask only for the part of the frame the slide shows.
    const double x0 = crop.left, x1 = 1.0 - crop.right, y0 = crop.top, y1 = 1.0 - crop.bottom;
    const double pw = static_cast<double>(f.pw), ph = static_cast<double>(f.ph);
    const auto w = static_cast<std::uint32_t>(f.c_hi - f.c_lo), h = static_cast<std::uint32_t>(f.r_hi - f.r_lo);
    auto pixels = ctx.region_reader(ctx.pdf_path, item.page, x0 + (x1 - x0) * static_cast<double>(f.c_lo) / pw,
                                    y0 + (y1 - y0) * static_cast<double>(f.r_lo) / ph,
                                    x0 + (x1 - x0) * static_cast<double>(f.c_hi) / pw,
                                    y0 + (y1 - y0) * static_cast<double>(f.r_hi) / ph, w, h);
    if (!pixels || pixels->size() != static_cast<size_t>(w) * h * 4) return false;
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* src = pixels->data() + static_cast<size_t>(r) * w * 4;
        // The casts hold because a visible frame gives px + c_lo = max(px, 0), which is never
        // negative; the rows work alike.
        std::uint8_t* dst = out.at(static_cast<std::uint32_t>(f.px + f.c_lo), static_cast<std::uint32_t>(f.py + f.r_lo + r));
        for (std::uint32_t c = 0; c < w; ++c) {
            dst[c * 4 + 0] = src[c * 4 + 0];
            dst[c * 4 + 1] = src[c * 4 + 1];
            dst[c * 4 + 2] = src[c * 4 + 2];
            dst[c * 4 + 3] = 255;
        }
    }
    return true;
}

// Draws one page through the engine. Errors are returned only for failed bitmaps or memory; a
// missing page, an unusable page size or an oversized frame counts as success and leaves the slide
// as it was.
std::expected<void, std::string> render_into(SlideBitmap& out, const SourceDocument& doc, const core::PlacedPage& item,
                                             const core::Crop& crop, const Frame& f, const ComposeContext& ctx) {
    const auto* api = doc.api();
    const int count = api->FPDF_GetPageCount(doc.get());
    if (item.page >= static_cast<std::uint32_t>(std::max(count, 0))) return {};  // no such page: left out
    pdf::PdfPage page(api, api->FPDF_LoadPage(doc.get(), static_cast<int>(item.page)));
    if (!page) return {};
    const double wp = api->FPDF_GetPageWidthF(page.get()), hp = api->FPDF_GetPageHeightF(page.get());
    if (!(wp > 0) || !(hp > 0)) return {};
    // The scale makes the uncropped part of the width fill the frame. For wp = 480, crop.left and
    // crop.right 0.25 and pw = 960, s is 960 / 240 = 4, bw is 1920, and the source columns run
    // from 480 to 1440, exactly 960 wide. The floor of 0.05 keeps a nearly total crop from
    // dividing by zero.
    const double s = static_cast<double>(f.pw) / (std::max(1.0 - crop.left - crop.right, 0.05) * wp);
    const double rw_d = std::max(std::ceil(wp * s), 1.0), rh_d = std::max(std::ceil(s * hp), 1.0);
    // A frame so large that its page cannot be addressed is left out.
    if (!(rw_d <= static_cast<double>(k_max_render_side)) || !(rh_d <= static_cast<double>(k_max_render_side)))
        return {};
    const auto bw = static_cast<std::int64_t>(rw_d), bh = static_cast<std::int64_t>(rh_d);
    const std::int64_t sx0 = round_half_away(crop.left * static_cast<double>(bw));
    const std::int64_t sx1 = round_half_away(static_cast<double>(bw) * (1.0 - crop.right));
    const std::int64_t sy0 = round_half_away(crop.top * static_cast<double>(bh));
    const std::int64_t sy1 = round_half_away((1.0 - crop.bottom) * static_cast<double>(bh));
    const std::int64_t cw = std::max<std::int64_t>(sx1 - sx0, 1), ch = std::max<std::int64_t>(sy1 - sy0, 1);
    // Integer division maps frame column c to a column of the full rendering: with pw = 4 and cw =
    // 8, columns 0 to 3 read sx0 + 0, 2, 4 and 6.
    auto src_col = [&](std::int64_t c) { return sx0 + c * cw / f.pw; };
    auto src_row = [&](std::int64_t r) { return sy0 + r * ch / f.ph; };

    // When the frame shows the rendering pixel for pixel (the usual case: no
    // crop stretch), the engine draws straight into the slide: no second
    // buffer and no copy. Same offsets as a window, so the same pixels.
    if (ctx.windowed_renders && cw == f.pw && ch == f.ph && sx0 + f.c_lo >= 0 && sx0 + f.c_hi <= bw &&
        sy0 + f.r_lo >= 0 && sy0 + f.r_hi <= bh && out.width <= static_cast<std::uint32_t>(INT_MAX / 4)) {
        const auto w = static_cast<int>(f.c_hi - f.c_lo), h = static_cast<int>(f.r_hi - f.r_lo);
        std::uint8_t* first = out.at(static_cast<std::uint32_t>(f.px + f.c_lo), static_cast<std::uint32_t>(f.py + f.r_lo));
        // The target is a view of the slide's own memory, only as large as the visible part but
        // with the slide's row length, so drawing cannot spill past the frame.
        pdf::PdfBitmap target(api, api->FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, first, static_cast<int>(out.width * 4)));
        if (!target) return std::unexpected(fmt::format("render p{}: {}", item.page, "cannot create bitmap"));
        // A page brings no paper of its own, so without the white fill lower pages would show
        // through.
        api->FPDFBitmap_FillRect(target.get(), 0, 0, w, h, 0xFFFFFFFF);
        // The negative offsets move the full rendering so that its pixel (sx0 + c_lo, sy0 + r_lo)
        // lands at the target's origin. The reversed byte order makes the engine write red first,
        // as the slide's RGBA layout needs.
        api->FPDF_RenderPageBitmap(target.get(), page.get(), static_cast<int>(-(sx0 + f.c_lo)),
                                   static_cast<int>(-(sy0 + f.r_lo)), static_cast<int>(bw), static_cast<int>(bh), 0,
                                   FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
        return {};
    }

    // The window of the page's rendering that the visible frame samples.
    std::int64_t wx0 = 0, wy0 = 0, wx1 = bw - 1, wy1 = bh - 1;
    // src_col and src_row never decrease, so the first and last visible column and row bound
    // everything that is sampled. Both ends of the window are inclusive. Without windowed renders
    // the whole page is drawn.
    if (ctx.windowed_renders) {
        wx0 = std::max<std::int64_t>(src_col(f.c_lo), 0);
        wx1 = std::min<std::int64_t>(src_col(f.c_hi - 1), bw - 1);
        wy0 = std::max<std::int64_t>(src_row(f.r_lo), 0);
        wy1 = std::min<std::int64_t>(src_row(f.r_hi - 1), bh - 1);
        if (wx0 > wx1 || wy0 > wy1) return {};
    }
    const std::int64_t ww = wx1 - wx0 + 1, wh = wy1 - wy0 + 1;
    const auto oom = [&] { return std::unexpected(fmt::format("render p{}: {}", item.page, platform::k_out_of_memory_text)); };
    if (!platform::allocation_fits(static_cast<std::uint64_t>(ww) * static_cast<std::uint64_t>(wh) * 4)) return oom();
    pdf::PdfBitmap bitmap(api, api->FPDFBitmap_CreateEx(static_cast<int>(ww), static_cast<int>(wh), FPDFBitmap_BGRx,
                                                         nullptr, 0));
    if (!bitmap) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(ww) * static_cast<std::uint64_t>(wh) * 4;
        if (bytes >= platform::k_checked_allocation_bytes) return oom();
        return std::unexpected(fmt::format("render p{}: {}", item.page, "cannot create bitmap"));
    }
    api->FPDFBitmap_FillRect(bitmap.get(), 0, 0, static_cast<int>(ww), static_cast<int>(wh), 0xFFFFFFFF);
    api->FPDF_RenderPageBitmap(bitmap.get(), page.get(), static_cast<int>(-wx0), static_cast<int>(-wy0),
                               static_cast<int>(bw), static_cast<int>(bh), 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    const auto* buffer = static_cast<const std::uint8_t*>(api->FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = api->FPDFBitmap_GetStride(bitmap.get());
    if (!buffer || stride < ww * 4) return std::unexpected(fmt::format("render p{}: {}", item.page, "bitmap buffer unavailable"));

    // Nearest-neighbour scaling; the column mapping is worked out once.
    std::vector<std::int64_t> cols;
    try {
        cols.resize(static_cast<size_t>(f.c_hi - f.c_lo));
    } catch (const std::bad_alloc&) {
        return oom();
    }
    for (std::int64_t c = f.c_lo; c < f.c_hi; ++c) {
        const std::int64_t sc = src_col(c);
        // -1 marks a column with no source; its slide pixels keep what was there.
        cols[static_cast<size_t>(c - f.c_lo)] = (sc >= 0 && sc < bw && sc >= wx0 && sc <= wx1) ? sc - wx0 : -1;
    }
    for (std::int64_t r = f.r_lo; r < f.r_hi; ++r) {
        const std::int64_t sr = src_row(r);
        if (sr < 0 || sr >= bh || sr < wy0 || sr > wy1) continue;
        const std::uint8_t* row = buffer + static_cast<size_t>(sr - wy0) * static_cast<size_t>(stride);
        std::uint8_t* dst = out.at(static_cast<std::uint32_t>(f.px + f.c_lo), static_cast<std::uint32_t>(f.py + r));
        for (size_t i = 0; i < cols.size(); ++i, dst += 4) {
            if (cols[i] < 0) continue;
            const std::uint8_t* p = row + cols[i] * 4;
            dst[0] = p[0];
            dst[1] = p[1];
            dst[2] = p[2];
            dst[3] = 255;
        }
    }
    return {};
}

} // namespace

// An index past the last slide gives a blank white bitmap here, whereas compose_slides skips it.
// The document may be empty; then only pages from the region reader appear.
std::expected<SlideBitmap, std::string> compose_slide_bitmap(const SourceDocument& document,
                                                             const std::vector<core::Slide>& slides, size_t index,
                                                             const ComposeContext& ctx) {
    const OutputSize size = fit_output_size(ctx.width, ctx.height);
    const std::uint32_t W = size.width, H = size.height;
    auto made = make_white_bitmap(W, H);
    if (!made) return std::unexpected(fmt::format("compose slide {}: {}", index + 1, made.error()));
    SlideBitmap out = std::move(*made);
    if (index >= slides.size()) return out;
    const core::Slide& slide = slides[index];

    std::vector<const core::PlacedPage*> order;
    order.reserve(slide.items.size());
    for (const auto& item : slide.items) order.push_back(&item);
    // Stable, so items with equal z keep their list order and the later one lies on top.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->z < b->z; });
    for (const auto* item : order) {
        const Frame f = frame_of(*item, W, H);
        if (!f.visible()) continue;
        const core::Crop crop = core::sane_crop(item->crop);
        if (ctx.region_reader && copy_from_buffer(out, *item, crop, f, ctx)) continue;
        if (!document.get()) continue;
        if (auto drawn = render_into(out, document, *item, crop, f, ctx); !drawn) return std::unexpected(drawn.error());
    }
    if (ctx.fonts)
        for (const auto& mark : slide.marks) draw_mark(out, mark, *ctx.fonts);
    return out;
}

std::expected<std::vector<SlideBitmap>, std::string> compose_slides(const std::string& pdf_path,
                                                                    const std::vector<core::Slide>& slides,
                                                                    const std::vector<size_t>& indices,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    TextFonts& fonts,
                                                                    const RegionReader& region_reader) {
    // Declared before doc, so on every return the document is destroyed first, with the lock still
    // held.
    std::lock_guard engine(pdf::pdf_engine_lock());
    auto doc = open_source_document(pdf_path);
    if (!doc) return std::unexpected(doc.error());
    ComposeContext ctx{pdf_path, &fonts, width, height, region_reader, true};
    std::vector<SlideBitmap> out;
    for (size_t index : indices) {
        // The result can be shorter than indices: {0, 9} with three slides gives one bitmap.
        if (index >= slides.size()) continue;
        auto bmp = compose_slide_bitmap(*doc, slides, index, ctx);
        if (!bmp) return std::unexpected(bmp.error());
        out.push_back(std::move(*bmp));
    }
    doc->close();
    return out;
}

std::expected<SlideBitmap, std::string> compose_slide_by_index(const std::string& pdf_path,
                                                               const std::vector<core::Slide>& slides, size_t index,
                                                               std::uint32_t width, std::uint32_t height,
                                                               TextFonts& fonts, const RegionReader& region_reader) {
    auto list = compose_slides(pdf_path, slides, {index}, width, height, fonts, region_reader);
    if (!list) return std::unexpected(list.error());
    if (list->empty()) return std::unexpected(std::string("slide ngoài phạm vi"));
    return std::move(list->front());
}

} // namespace qm::exporter
