// The buffer worker: drawing pages with the engine, writing tile and region files.
#include "qm/buf/worker.hpp"

#include "qm/buf/format.hpp"
#include "qm/pdf/document.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/line_reader.hpp"
#include "qm/platform/memory.hpp"
#include "qm/platform/process.hpp"
#include "qm/platform/text.hpp"

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qm::buf {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot make a duration negative.
std::uint64_t ms_since(Clock::time_point t0) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Round half away from zero in double precision, saturated into i32 (NaN → 0).
int saturating_round(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The limits are tested as doubles before the cast, because casting a value outside int's
    // range is undefined.
    if (r >= 2147483647.0) return INT_MAX;
    if (r <= -2147483648.0) return INT_MIN;
    return static_cast<int>(r);
}

// A loaded page and its bitmap, released in that order's reverse on every path.
class PageHold {
public:
    // Takes over the page, which may be null; callers test page() next. `api` is kept by reference
    // and must outlive the hold.
    PageHold(const pdf::PdfiumApi& api, FPDF_PAGE page) : api_(api), page_(page) {}
    ~PageHold() { release(); }
    // A copy would close the same page and bitmap a second time.
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;
    FPDF_PAGE page() const { return page_; }
    FPDF_BITMAP bitmap() const { return bitmap_; }
    // To be called once per hold, since a second call would overwrite the first handle without
    // destroying it. The final 1 asks for an alpha channel, which makes four bytes per pixel.
    bool create_bitmap(std::uint32_t width, std::uint32_t height) {
        bitmap_ = api_.FPDFBitmap_Create(static_cast<int>(width), static_cast<int>(height), 1);
        return bitmap_ != nullptr;
    }
    // Handles are set to null once released, so callers can free the memory early and the
    // destructor then finds nothing left to do.
    void release() {
        if (bitmap_) api_.FPDFBitmap_Destroy(bitmap_);
        bitmap_ = nullptr;
        if (page_) api_.FPDF_ClosePage(page_);
        page_ = nullptr;
    }

private:
    const pdf::PdfiumApi& api_;
    FPDF_PAGE page_;
    FPDF_BITMAP bitmap_ = nullptr;
};

FPDF_PAGE load_page(const BufWorkerDocument& doc, std::uint32_t page) {
    // A larger index would turn negative in the cast to int. It is reported like a page that
    // failed to load.
    if (page > static_cast<std::uint32_t>(INT_MAX)) return nullptr;
    return doc.api->FPDF_LoadPage(doc.doc, static_cast<int>(page));
}

// Draws over opaque white; false when the engine refused the page's contents
// (then the bitmap holds nothing that may pass for the page).
bool draw(const pdf::PdfiumApi& api, FPDF_BITMAP bitmap, FPDF_PAGE page, std::uint32_t width, std::uint32_t height,
          int start_x, int start_y, int size_x, int size_y) {
    api.FPDFBitmap_FillRect(bitmap, 0, 0, static_cast<int>(width), static_cast<int>(height), 0xFFFFFFFFu);
    // The engine's own order is BGRA; FPDF_REVERSE_BYTE_ORDER makes it RGBA. FPDF_ANNOT draws the
    // page's annotations too. The start and size place the whole page, which may reach beyond the
    // bitmap, as it does for regions.
    api.FPDF_RenderPageBitmap(bitmap, page, start_x, start_y, size_x, size_y, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    return api.FPDF_GetLastError() != FPDF_ERR_PAGE;
}

// The bytes under their final name in `folder`, through a unique hidden sibling
// that is removed on failure. The error is the system's text alone.
std::expected<void, std::string> write_result(const fs::path& folder, const std::string& name,
                                              std::span<const std::uint8_t> bytes) {
    // Only the commit, after a complete write, gives the file its final name, so a reader looking
    // for that name does not meet half a file.
    auto file = platform::AtomicFile::create(folder / name);
    if (!file) return std::unexpected(std::string(platform::error_cause(file.error())));
    auto written = file->write(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    if (!written) return std::unexpected(std::string(platform::error_cause(written.error())));
    return file->commit_unsynced();
}

} // namespace

// Borrows the document and the engine's function table without closing either, so both must
// outlive the worker.
BufferWorker::BufferWorker(BufWorkerDocument doc, fs::path output_folder, EncodeSettings settings)
    : doc_(doc), folder_(std::move(output_folder)), settings_(settings) {}

// Loads, draws, encodes, assembles and writes one page at one level. Each failure handled here
// becomes a BuildFailed with the page and level it was asked for, so the worker can go on to the
// next command. The reported draw time includes loading the page; the encode time stops before the
// file is assembled and written.
BufferWorkerReply BufferWorker::build_page_tiles(std::uint32_t page_index, std::uint8_t level) {
    const pdf::PdfiumApi& api = *doc_.api;
    auto failed = [&](std::string message) { return BuildFailed{page_index, level, std::move(message)}; };
    const auto t_draw = Clock::now();
    PageHold hold(api, load_page(doc_, page_index));
    if (!hold.page()) return failed(std::string(k_page_not_loaded));

    const float w_pt = api.FPDF_GetPageWidthF(hold.page());
    const float h_pt = api.FPDF_GetPageHeightF(hold.page());
    const LevelSize size = level_size(w_pt, h_pt, level);
    // Ask before a bitmap of up to 7680 x 7680 x 4 bytes: the kernel would
    // rather end the process than refuse it.
    if (!platform::allocation_fits(std::uint64_t{size.width} * size.height * 4) ||
        !hold.create_bitmap(size.width, size.height)) {
        hold.release();
        return failed(bitmap_no_memory_message(size.width, size.height));
    }
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    if (!draw(api, hold.bitmap(), hold.page(), size.width, size.height, 0, 0, w, h)) {
        hold.release();
        return failed(std::string(k_page_not_loaded));
    }
    const std::uint64_t draw_ms = ms_since(t_draw);

    const auto t_enc = Clock::now();
    const int stride = api.FPDFBitmap_GetStride(hold.bitmap());
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(hold.bitmap()));
    // Rows may be padded, so the stride can exceed w * 4. A smaller one would let the encoder read
    // beyond a row's pixels.
    if (!pixels || stride < w * 4) {
        hold.release();
        return failed(bitmap_no_memory_message(size.width, size.height));
    }
    const std::uint32_t across = tiles_for(size.width), down = tiles_for(size.height);
    std::vector<TileResult> results;
    try {
        results = encode_page_tiles(pixels, static_cast<std::size_t>(stride), size.width, size.height, across,
                                    across * down, settings_);
    } catch (const std::bad_alloc&) {
        hold.release();
        return failed(std::string(k_encode_failed));
    }
    // The encoded tiles no longer need the pixels. Freeing them now keeps the bitmap from sitting
    // in memory beside the assembled file.
    hold.release();

    TileFile file{size.width, size.height, w_pt, h_pt, {}};
    file.tiles.reserve(results.size());
    std::uint32_t lossy = 0;
    for (auto& r : results) {
        // One tile that was not encoded fails the page. Nothing has been written by then, so no
        // file with a gap can appear.
        if (!r.encoded) return failed(std::string(k_encode_failed));
        if (r.payload.kind == TileKind::lossy_webp) ++lossy;
        file.tiles.push_back(std::move(r.payload));
    }
    const std::uint64_t enc_ms = ms_since(t_enc);

    std::vector<std::uint8_t> bytes;
    try {
        bytes = assemble_tile_file(file);
    } catch (const std::bad_alloc&) {
        return failed(disk_message(platform::k_out_of_memory_text));
    }
    // `bytes` now holds the complete file, so the separate payloads are dropped before the write.
    file.tiles.clear();
    if (auto written = write_result(folder_, tile_file_name(page_index, level), bytes); !written)
        return failed(disk_message(written.error()));
    return BuildDone{page_index, level, bytes.size(), draw_ms, enc_ms, lossy, across * down};
}

// Draws the part of a page between two corners, given as fractions of its width and height, into a
// bitmap of r.width x r.height pixels. The page is scaled so that this part fills the bitmap
// exactly, and the result goes to a file named after the command's seq.
BufferWorkerReply BufferWorker::render_page_region(const RegionCommand& r) {
    const pdf::PdfiumApi& api = *doc_.api;
    auto failed = [&](std::string_view message) { return RegionFailed{r.seq, std::string(message)}; };
    PageHold hold(api, load_page(doc_, r.page));
    if (!hold.page()) return failed(k_page_not_loaded);

    // The size the whole page would have at this scale. For x0 = 0.25, x1 = 0.75 and a width of
    // 1000, the page is 2000 pixels wide. Equal edges divide by zero, which in floating point
    // gives an infinity or NaN that the check below refuses.
    const double full_w = r.width / (r.x1 - r.x0);
    const double full_h = r.height / (r.y1 - r.y0);
    // An empty or turned-over rectangle, or one given with a non-finite edge,
    // would hand the engine a negative or meaningless page size.
    const bool edges_ok = std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) &&
                          std::isfinite(r.y1) && r.x1 > r.x0 && r.y1 > r.y0;
    // The cap on the full size stops extreme zooms: 1000 pixels for 0.0005 of the page would need
    // a page 2,000,000 pixels wide.
    if (!edges_ok || !std::isfinite(full_w) || !std::isfinite(full_h) || r.width == 0 || r.height == 0 ||
        r.width > k_max_region_side || r.height > k_max_region_side || full_w > 1'000'000 || full_h > 1'000'000) {
        hold.release();
        return failed(k_region_out_of_limits);
    }
    const std::uint64_t pixel_bytes = std::uint64_t{r.width} * r.height * 4;
    // The bitmap and the file bytes exist side by side while the file is assembled, so room for
    // both is asked. For 1000 x 1000 pixels that is 8,000,000 bytes plus the header.
    if (!platform::allocation_fits(2 * pixel_bytes + k_region_header_size) || !hold.create_bitmap(r.width, r.height)) {
        hold.release();
        return failed(k_region_no_memory);
    }
    // A negative start moves the page left and up until the rectangle's corner meets the bitmap's
    // origin. In the example of x0 = 0.25 and a full width of 2000, the start is -500.
    if (!draw(api, hold.bitmap(), hold.page(), r.width, r.height, -saturating_round(r.x0 * full_w),
              -saturating_round(r.y0 * full_h), saturating_round(full_w), saturating_round(full_h))) {
        hold.release();
        return failed(k_page_not_loaded);
    }
    const int stride = api.FPDFBitmap_GetStride(hold.bitmap());
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(hold.bitmap()));
    if (!pixels || stride < static_cast<int>(r.width * 4)) {
        hold.release();
        return failed(k_region_no_memory);
    }
    std::vector<std::uint8_t> bytes;
    // The assembler reads straight from the engine's bitmap, so the hold must stay open until it
    // returns.
    try {
        bytes = assemble_region_file(r.width, r.height, pixels, static_cast<std::size_t>(stride));
    } catch (const std::bad_alloc&) {
        hold.release();
        return failed(k_region_no_memory);
    }
    hold.release();
    if (auto written = write_result(folder_, region_file_name(r.seq), bytes); !written)
        return failed(disk_message(written.error()));
    return RegionDone{r.seq};
}

// A quit command matches neither test and returns nothing, which serve takes as the signal to
// stop.
std::optional<BufferWorkerReply> BufferWorker::run(const BufferWorkerCommand& command) {
    if (auto* b = std::get_if<BuildCommand>(&command)) return build_page_tiles(b->page, b->level);
    if (auto* r = std::get_if<RegionCommand>(&command)) return render_page_region(*r);
    return std::nullopt;
}

// Handles one command at a time and answers in the order they came. The loop ends when the input
// gives no further line or one that is not valid UTF-8, on a quit command, or when a reply cannot
// be written.
void BufferWorker::serve(int in_fd, int out_fd) {
    platform::LineReader in(in_fd);
    for (;;) {
        auto next = in.next();
        if (next.status != platform::LineReader::Status::line || !platform::valid_utf8(next.line)) return;
        auto command = parse_command(next.line);
        // A line that is no command is skipped without a reply, so a sender must not wait for one.
        if (!command) continue;
        auto reply = run(*command);
        if (!reply) return;
        if (!platform::write_all(out_fd, format_reply(*reply))) return;
    }
}

// Takes the PDF's path and the output folder, in that order. Returns 1 when setup fails and 0 once
// serving has ended, whatever the outcome of single commands.
int buf_worker_main(std::span<const std::string> args, const platform::Config& cfg) {
    if (args.size() < 2) return 1;
    // With the signal ignored, writing to a closed pipe returns an error, which lets serve return
    // and the document be closed.
    platform::ignore_sigpipe();
    // Replies go to a private copy of standard output; whatever else writes to
    // fd 1 (the engine, a library) lands on standard error instead.
    platform::UniqueFd out(::fcntl(1, F_DUPFD_CLOEXEC, 3));
    // The copy must be made before this line, as dup2 replaces what descriptor 1 refers to.
    if (!out || ::dup2(2, 1) < 0) return 1;

    auto library = pdf::locate_pdfium_for_buf_worker();
    if (!library) return 1;
    auto raw = pdf::load_document_raw(*library, args[0]);
    if (!raw) {
        (void)platform::write_all(2, std::string_view("[buf-worker] nạp PDF lỗi\n"));
        return 1;
    }
    {
        BufferWorker worker({&raw->api(), raw->doc}, fs::path(args[1]), encode_settings(cfg));
        worker.serve(0, out.get());
    }
    // The document is ours to close (a raw load hands it over), once the
    // worker that draws from it is gone.
    raw->api().FPDF_CloseDocument(raw->doc);
    return 0;
}

// Drops the flag only when it is the first argument, so "--buf-worker a.pdf out" and "a.pdf out"
// lead to the same two arguments.
int run_buf_worker(int argc, char** argv) {
    std::vector<std::string> args;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "--buf-worker") first = 2;
    for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
    return buf_worker_main(args, platform::config());
}

} // namespace qm::buf
