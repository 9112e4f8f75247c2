// The worker role: loading, the file-mode and pipe-mode loops, the summary.
#include "qm/thumbs/worker.hpp"

#include "qm/pdf/document.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/parse.hpp"
#include "qm/platform/text.hpp"
#include "qm/platform/folders.hpp"
#include "qm/platform/process.hpp"
#include "qm/thumbs/args.hpp"
#include "qm/thumbs/page_render.hpp"
#include "qm/thumbs/record.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace qm::thumbs {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void err_line(const std::string& s) { (void)platform::write_all(2, s); }

std::uint64_t us_since(Clock::time_point t0) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
}
std::uint64_t ms_since(Clock::time_point t0) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Writes a result under "p{page}.tmp" (created exclusively, never through a
// symlink), then renames it onto "p{page}.bin".
bool write_result(const fs::path& dir, std::uint32_t page, std::span<const std::byte> bytes) {
    const fs::path tmp = dir / fmt::format("p{}.tmp", page);
    const fs::path fin = dir / fmt::format("p{}.bin", page);
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only the claimer of the page writes this name: a leftover is stale.
        if (fd < 0 && errno == EEXIST) ::unlink(tmp.c_str());
    }
    if (fd < 0) return false;
    bool ok = platform::write_all(fd, bytes).has_value();
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), fin.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

void file_mode(const WorkerDocument& doc, const fs::path& dir, const std::vector<std::uint32_t>& pages,
               std::uint32_t width, ThumbRenderStats& stats, const RenderSwitches& sw) {
    for (std::uint32_t p : pages) {
        auto claimed = platform::claim_file(dir / fmt::format("c{}", p));
        if (!claimed || !*claimed) continue;
        auto img = render_thumbnail_page(doc, p, width, stats, sw);
        if (!img) continue;
        auto bytes = encode_result_file(img->width, img->height, img->pixels);
        const auto t = Clock::now();
        if (write_result(dir, p, bytes)) ++stats.pages_written;
        stats.write_us += us_since(t);
    }
}

// Lines from standard input, "\n" included or cut by the end of input.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // Nothing at the end of input or on a read error.
    std::optional<std::string> next() {
        for (;;) {
            auto nl = buf_.find('\n', scanned_);
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl + 1);
                buf_.erase(0, nl + 1);
                scanned_ = 0;
                return line;
            }
            scanned_ = buf_.size();
            if (eof_) {
                if (buf_.empty()) return std::nullopt;
                std::string line = std::move(buf_);
                buf_.clear();
                scanned_ = 0;
                return line;
            }
            char chunk[4096];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) eof_ = true;
            buf_.append(chunk, static_cast<size_t>(n > 0 ? n : 0));
        }
    }

private:
    int fd_;
    std::string buf_;
    size_t scanned_ = 0;
    bool eof_ = false;
};

void pipe_mode(const WorkerDocument& doc, int out_fd, std::uint32_t width, ThumbRenderStats& stats,
               const RenderSwitches& sw) {
    const std::uint32_t n = document_page_count(doc, sw);
    LineReader in(0);
    for (;;) {
        auto line = in.next();
        if (!line || !platform::valid_utf8(*line)) return;
        auto p = parse_page_line(*line);
        if (!p) continue;
        if (*p >= n) {
            auto m = end_marker();
            (void)platform::write_all(out_fd, std::span<const std::byte>(m));
            return;
        }
        auto img = render_thumbnail_page(doc, *p, width, stats, sw);
        if (!img) continue;
        const auto t = Clock::now();
        auto rec = encode_record(*p, img->width, img->height, img->pixels);
        if (!platform::write_all(out_fd, rec)) return;
        ++stats.pages_written;
        stats.write_us += us_since(t);
    }
}

} // namespace

int thumb_worker_main(std::span<const std::string> args, const platform::Config& cfg) {
    const auto start = Clock::now();
    platform::ignore_sigpipe();
    // Every page allocates and frees the same buffers again. Left to itself
    // the allocator hands the top of the heap back after each page and takes
    // it again, a page fault per 4 KiB, for the next; this process only ever
    // draws, so it keeps what it had (blocks of 16 MiB and more still go back).
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    auto parsed = parse_worker_args(args);
    if (!parsed) return 1;
    if (auto* list = std::get_if<std::vector<std::uint32_t>>(&parsed->pages); list && list->empty()) return 0;

    const bool pipe = cfg.is_set("QM_WORKER_PIPE");
    // Records go to a private copy of standard output; whatever else writes to
    // fd 1 (the engine, a library) lands on standard error instead.
    platform::UniqueFd out;
    if (pipe) {
        out.reset(::fcntl(1, F_DUPFD_CLOEXEC, 3));
        if (!out || ::dup2(2, 1) < 0) return 1;
    }

    auto library = pdf::locate_pdfium_for_render();
    if (!library) {
        err_line("[thumb-worker] pdfium.dll not found\n");
        return 1;
    }
    WorkerDocument doc;
    std::optional<pdf::RawDocument> raw_doc;
    std::optional<pdf::PdfDocument> bound_doc;
    if (cfg.get("QM_RAW") != std::optional<std::string>("0")) {
        raw_doc = pdf::load_document_raw(*library, parsed->pdf);
        if (!raw_doc) {
            err_line("[thumb-worker] load failed (raw)\n");
            return 1;
        }
        doc = WorkerDocument{&raw_doc->api(), raw_doc->doc, true};
    } else {
        auto api = pdf::bind_pdfium_at(*library);
        if (!api) {
            err_line(fmt::format("[thumb-worker] bind failed: {}\n", api.error().text));
            return 1;
        }
        auto loaded = pdf::read_and_load_document(parsed->pdf);
        if (!loaded) {
            err_line("[thumb-worker] load failed\n");
            return 1;
        }
        bound_doc.emplace(std::move(*loaded));
        doc = WorkerDocument{bound_doc->api(), bound_doc->get(), false};
    }
    const std::uint64_t load_ms = ms_since(start);

    const fs::path out_dir(parsed->out_dir);
    if (!pipe && !platform::ensure_private_dir(out_dir)) return 1;

    const RenderSwitches sw = render_switches(cfg);
    std::vector<std::uint32_t> pages;
    if (std::holds_alternative<AllPages>(parsed->pages)) {
        const std::uint32_t count = document_page_count(doc, sw);
        pages.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) pages.push_back(i);
    } else {
        pages = std::get<std::vector<std::uint32_t>>(parsed->pages);
    }

    ThumbRenderStats stats;
    if (pipe) {
        pipe_mode(doc, out.get(), parsed->width, stats, sw);
    } else {
        file_mode(doc, out_dir, pages, parsed->width, stats, sw);
    }

    // The engine's document goes before the summary, like every page did.
    if (raw_doc) {
        raw_doc->api().FPDF_CloseDocument(raw_doc->doc);
        raw_doc->doc = nullptr;
    }
    bound_doc.reset();

    err_line(fmt::format("[thumb-worker] pid {} xong: {} trang, nạp doc {} ms, vẽ {} ms (tải trang {}, ẩn nét {}, "
                         "ghi {} us, đóng trang {} us), tổng {} ms, ẩn {} nét\n",
                         ::getpid(), stats.pages_written, load_ms, stats.render_ms, stats.page_load_ms,
                         stats.hide_ms, stats.write_us, stats.close_us, ms_since(start), stats.paths_hidden));
    return 0;
}

int run_thumb_worker(int argc, char** argv) {
    std::vector<std::string> args;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "--thumb-worker") first = 2;
    for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
    return thumb_worker_main(args, platform::config());
}

} // namespace qm::thumbs
