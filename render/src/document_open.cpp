#include "qm/pdf/engine.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/held_file.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/signature.hpp"
#include "threads.hpp"

#include <fmt/format.h>
#include <mutex>
#include <system_error>

namespace qm::render::detail {

namespace {

constexpr PageSize kDefaultPageSize{595.f, 842.f};

std::string join_pages(const std::vector<std::uint32_t>& pages) {
    std::string out;
    for (auto p : pages) {
        if (!out.empty()) out += ',';
        out += std::to_string(p);
    }
    return out;
}

// The name every reader opens the document by: the held file's own while it is held.
std::string read_path(const request::Open& open) {
    return open.held ? open.held->read_path().string() : open.path;
}

}  // namespace

RenderThread::After RenderThread::open_document(const request::Open& open) {
    const Instant start = env_.now();
    first_open_instant().set_once(start);
    scan_.reset();  // an unfinished scan of the previous document leaves its metadata unwritten
    open_epoch().fetch_add(1);
    const Instant t1 = env_.now();

    const DocumentSignature sig = open.signature_hint ? *open.signature_hint : document_signature(read_path(open));
    const std::uint64_t sig_ms = env_.ms_since(t1);

    const Instant t_meta = env_.now();
    auto meta = read_meta_cache_entry(env_.thumb_cache, sig);
    const bool cached = meta && thumb_cache_has_all_pages(env_.thumb_cache, sig, meta->page_count);
    if (meta) env_.logf("[render] mở: sig {} ms, meta+kiểm cache {} ms (tổng từ sig)\n", sig_ms, env_.ms_since(t_meta));

    if (cached) {
        if (buffer_) buffer_->send(buffer::SetDocument{sig, read_path(open), open.held});
        warm_open(open, sig, std::move(*meta));
        return After::next_request;
    }
    cold_open(open, sig, t1, sig_ms);
    return After::pool_intake;
}

void RenderThread::warm_open(const request::Open& open, DocumentSignature sig, ThumbCacheMeta meta) {
    env_.logf("[render] opened TU CACHE: {} pages (doc nap nen sau)\n", meta.page_count);
    env_.cache->clear();

    helpers_.reap_finished();
    auto job = std::make_shared<PrefetchJob>();
    job->page_count = std::min(meta.page_count, kPrefetchPageLimit);
    job->epoch = open_epoch().load();
    job->signature = sig;
    for (int i = 0; i < kPrefetchThreads; ++i)
        helpers_.start("thumb-prefetch", [&env = env_, job] { load_thumbnails_thread(env, *job); });

    delivered_thumbs_.clear();
    screen_thumbs_.clear();
    stop_pool();  // its thumbnails are not stored
    close_document(ctx_.doc);
    ctx_.signature = sig;
    held_ = open.held;
    doc_sender_.send(doc_msg::LoadDocument{read_path(open), open.request_id, sig, job->epoch});

    event::OpenedDocument opened;
    opened.open_ms = 0;
    opened.page_sizes = std::move(meta.page_sizes);
    opened.page_labels = std::move(meta.page_labels);
    opened.path = open.path;
    opened.held = open.held;
    opened.generation = open.request_id;
    opened.page_count = meta.page_count;
    env_.events(event::DocumentOpened{std::move(opened)});
}

std::optional<StartedPool> RenderThread::start_pool(const std::string& path,
                                                    std::optional<std::vector<std::uint32_t>> pages,
                                                    std::uint32_t workers, std::uint64_t request_id, bool early,
                                                    std::uint32_t first_screen) {
    if (!env_.pool) return std::nullopt;
    const bool file_only = env_.config->get("QM_POOL_PIPE") == std::optional<std::string>("0");
    if (!file_only) {
        if (auto results = env_.pool->spawn_pipes(path, pages, workers, early ? first_screen : 1))
            return StartedPool{ThumbPoolMode::pipe, std::move(results), {}};
    }
    auto dir = make_thumb_work_dir(env_.thumb_cache, request_id);
    if (!dir) return std::nullopt;
    auto remove_dir = [&] {
        std::error_code ec;
        std::filesystem::remove_all(*dir, ec);
    };
    if (early) {
        // The first screen's pages are the render thread's own: no worker may claim them.
        for (std::uint32_t p = 0; p < first_screen; ++p) {
            auto claimed = platform::claim_file(*dir / fmt::format("c{}", p));
            if (!claimed || !*claimed) {
                remove_dir();
                return std::nullopt;
            }
        }
    }
    const std::string list = early || !pages ? std::string("*") : join_pages(*pages);
    if (!env_.pool->spawn_files(path, *dir, list, workers)) {
        remove_dir();
        return std::nullopt;
    }
    return StartedPool{ThumbPoolMode::file, std::nullopt, *dir};
}

void RenderThread::discard_started_pool(StartedPool& pool) {
    if (pool.mode == ThumbPoolMode::file && env_.pool) env_.pool->clean_work_dir(pool.work_dir);
    pool.results.reset();
}

void RenderThread::cold_open(const request::Open& open, DocumentSignature sig, Instant t1, std::uint64_t sig_ms) {
    const Instant t2 = env_.now();
    // The strip's first screen (page 0 at least) is drawn here when the UI asks
    // for it, right after the open: worker processes take longer to start and
    // load the document than this thread takes to draw a screenful.
    const std::uint32_t published_screen = thumb_first_screen_pages().load();
    const std::uint32_t first_screen = std::max<std::uint32_t>(1, published_screen);
    // A pool started for this document hands out no page until the UI shows the first screen.
    thumb_first_screen_gate().close();
    std::optional<StartedPool> early;
    if (!meta_cache_entry_exists(env_.thumb_cache, sig) && !env_.config->is_set("QM_POOL_LATE") && env_.pool) {
        thumb_pool_page_count().store(0);
        early = start_pool(read_path(open), std::nullopt, env_.pool->pool_size(), open.request_id, true, first_screen);
    }
    env_.logf("[render] mở lạnh: sig {} ms, spawn pool {} ms, tới lúc nạp doc {} ms\n", sig_ms, env_.ms_since(t2),
              env_.ms_since(t1));

    const Instant t3 = env_.now();
    std::optional<Document> loaded;
    std::uint32_t page_count = 0;
    PageSize first = kDefaultPageSize;
    Instant t4{};
    {
        std::lock_guard engine(pdf::pdf_engine_lock());
        auto result = pdf::read_and_load_document(read_path(open), [&] { return env_.now(); });
        if (result) {
            loaded = std::move(*result);
            t4 = env_.now();
            page_count = page_count_locked(*loaded);
            thumb_pool_page_count().store(page_count);
            if (page_count > 0)
                if (auto size = page_size_locked(*loaded, 0)) first = *size;
        }
    }
    if (!loaded) {
        if (early) discard_started_pool(*early);
        env_.events(event::DocumentOpened{std::unexpected(std::string(kDocumentLoadFailed))});
        return;
    }

    std::vector<PageSize> sizes(page_count, first);
    std::vector<PageLabel> labels;
    labels.reserve(page_count);
    for (std::uint32_t i = 0; i < page_count; ++i) labels.push_back(default_page_label(i));
    env_.logf("[render] nạp doc {} ms (tới trước khổ trang), khổ trang 0 {} ms\n", whole_ms(t3, t4), env_.ms_since(t4));
    const std::uint64_t open_ms = env_.ms_since(t3);
    env_.logf("[render] doc opened: {} pages in {} ms\n", page_count, open_ms);

    // Only a document that loaded replaces the one the buffer holds.
    if (buffer_) buffer_->send(buffer::SetDocument{sig, read_path(open), open.held});
    env_.cache->clear();
    delivered_thumbs_.clear();
    screen_thumbs_.clear();
    stop_pool();  // the previous document's; its thumbnails are not stored
    doc_sender_.send(doc_msg::CloseDocument{});
    close_document(ctx_.doc);
    ctx_.doc = std::move(loaded);
    ctx_.signature = sig;
    held_ = open.held;

    // The pool's pages are listed as waiting once the first screen is out.
    std::vector<std::uint32_t> missing;
    if (early) {
        env_.logf("[render] thumb cache đĩa: 0 giữ, {} render mới (con chạy từ trước khi nạp doc, {})\n", page_count,
                  early->mode == ThumbPoolMode::pipe ? "ống" : "tệp");
        if (page_count > first_screen) {
            pool_ = ThumbPoolState{early->mode, std::move(early->results), early->work_dir, open.request_id};
        } else {
            discard_started_pool(*early);
        }
    } else {
        for (std::uint32_t p = 0; p < page_count; ++p)
            if (!thumb_cache_entry_valid(env_.thumb_cache, sig, p, kThumbnailWidth)) missing.push_back(p);
        env_.logf("[render] thumb cache đĩa: {} giữ, {} render mới\n", page_count - missing.size(), missing.size());
        std::erase_if(missing, [&](std::uint32_t p) { return p < first_screen; });
        if (!missing.empty() && env_.pool) {
            const auto workers = std::min<std::uint32_t>(static_cast<std::uint32_t>(missing.size()),
                                                         env_.pool->pool_size());
            if (auto started = start_pool(read_path(open), missing, workers, open.request_id, false, first_screen))
                pool_ = ThumbPoolState{started->mode, std::move(started->results), started->work_dir,
                                       open.request_id};
        }
    }

    if (page_count < 2) {
        write_meta_cache_entry(env_.thumb_cache, sig, page_count, sizes, labels);
    } else {
        scan_ = SizeScan{sizes, labels, 1, open.request_id};
    }

    // The UI asks for its first screen only after its opening turn, which at
    // thousands of pages takes longer than drawing the screen: it is drawn
    // now. What is drawn within a short hold goes out right behind the
    // document, so that the UI takes it in the same pass of its event loop
    // as the document and not after its next frame; the rest as it comes.
    ScreenDraw screen;
    if (published_screen > 0) {
        screen.pages = std::min(first_screen, page_count);
        screen.aspect = size_aspect(first);
        screen.generation = open.request_id;
        screen.known = !early;
        const Instant hold_from = env_.now();
        while (screen.next < screen.pages && env_.now() - hold_from < kFirstScreenHold) draw_screen_page(screen);
    }

    event::OpenedDocument opened;
    opened.open_ms = open_ms;
    opened.page_sizes = std::move(sizes);
    opened.page_labels = std::move(labels);
    opened.path = open.path;
    opened.held = open.held;
    opened.generation = open.request_id;
    opened.page_count = page_count;
    // The document and what was drawn within the hold go out together.
    std::vector<RenderEvent> together;
    together.reserve(1 + screen.drawn.size());
    together.emplace_back(event::DocumentOpened{std::move(opened)});
    for (auto& image : screen.drawn) together.emplace_back(std::move(image));
    screen.drawn.clear();
    env_.send_together(std::move(together));
    while (screen.next < screen.pages) {
        draw_screen_page(screen);
        send_screen_pages(screen);
    }
    if (pool_ && pool_->generation == open.request_id) {
        const Instant now = env_.now();
        auto& pending = pool_->pending_thumbs;
        if (early) {
            for (std::uint32_t p = first_screen; p < page_count; ++p) pending.emplace_hint(pending.end(), p, now);
        } else {
            for (auto p : missing) pending.emplace_hint(pending.end(), p, now);
        }
    }
    if (screen.store.empty()) return;
    helpers_.start("thumb-store", [&env = env_, cache = env_.thumb_cache, sig = ctx_.signature,
                                   store = std::move(screen.store)]() mutable {
        write_thumb_cache_thread(std::move(cache), sig, std::move(store), &env.stopping);
    });
}

void RenderThread::draw_screen_page(ScreenDraw& screen) {
    const std::uint32_t page = screen.next++;
    const request::PageImage r = thumbnail_request(page, screen.aspect, screen.generation);
    // A document seen before may have this page in the disk cache.
    if (screen.known) {
        if (auto cached = read_thumb_cache_entry(env_.thumb_cache, ctx_.signature, page, kThumbnailWidth)) {
            screen_thumbs_.insert(page);
            screen.drawn.push_back(event::PageImage{std::move(*cached), r.key, screen.generation, page, kThumbnailWidth});
            return;
        }
    }
    const Instant start = env_.now();
    auto image = render_page_step(*ctx_.doc, page, r.width, r.height);
    if (!image) {
        // Asked for later, it is tried again.
        env_.logf("[render] page {} render failed: {}\n", page, image.error());
        return;
    }
    env_.logf("[render] page {} @ {}px -> {}x{} in {} ms\n", page, r.width, image->width, image->height,
              env_.ms_since(start));
    screen.store.push_back({page, image->width, image->height, image->pixels});
    screen_thumbs_.insert(page);
    screen.drawn.push_back(event::PageImage{std::move(*image), r.key, screen.generation, page, kThumbnailWidth});
}

void RenderThread::send_screen_pages(ScreenDraw& screen) {
    for (auto& image : screen.drawn) env_.events(std::move(image));
    screen.drawn.clear();
}

}  // namespace qm::render::detail
