#include "qm/pdf/engine.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/protocol.hpp"
#include "engine_ops.hpp"
#include "threads.hpp"

#include <cmath>
#include <dirent.h>
#include <mutex>
#include <thread>

namespace qm::render::detail {

namespace {

// "p{page}.bin" with an optional "+" before the decimal page number.
std::optional<std::uint32_t> pool_result_page(std::string_view name) {
    if (!name.starts_with("p") || !name.ends_with(".bin")) return std::nullopt;
    std::string_view digits = name.substr(1, name.size() - 5);
    if (digits.starts_with("+")) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// The page of `pages` (not empty) that goes out next for `focus`.
std::uint32_t nearest_page(const std::map<std::uint32_t, PageImage>& pages, std::uint32_t focus) {
    const auto above = pages.lower_bound(focus);
    const auto below_page = above == pages.begin() ? std::nullopt : std::optional(std::prev(above)->first);
    const auto above_page = above == pages.end() ? std::nullopt : std::optional(above->first);
    return nearer_page(below_page, above_page, focus);
}

bool same_size(const PageSize& a, const PageSize& b) {
    // NaN never equals anything, so a NaN size counts as different.
    return a.first == b.first && a.second == b.second;
}

}  // namespace

RenderThread::RenderThread(ServiceEnv& env, Receiver<RenderRequest> requests, Sender<DocThreadMessage> doc_sender,
                           std::optional<Sender<BufferRequest>> buffer)
    : env_(env), requests_(std::move(requests)), doc_sender_(std::move(doc_sender)), buffer_(std::move(buffer)) {}

bool RenderThread::bind_engine() {
    auto bound = pdf::bind_pdfium_for_role(pdf::EngineRole::render_thread);
    if (!bound) {
        env_.logf("[render] {}\n", bound.error());
        return false;
    }
    return true;
}

void RenderThread::run() {
    if (!bind_engine()) {
        // Nothing can be answered without an engine.
        shut_down();
        return;
    }
    while (true) {
        std::expected<RenderRequest, RecvError> next;
        if (!pool_ && !scan_) {
            next = requests_.receive();
        } else {
            const bool busy = scan_ || (pool_ && !pool_->arrived.empty());
            next = requests_.receive_for(busy ? std::chrono::milliseconds(1) : std::chrono::milliseconds(25));
        }
        if (!next && next.error() == RecvError::closed) break;
        if (!next) {
            if (scan_) {
                if (ctx_.doc) scan_step();
                else scan_.reset();
            }
        } else if (dispatch(*next) == After::next_request) {
            continue;
        }
        if (pool_) pool_intake();
    }
    shut_down();
}

RenderThread::After RenderThread::dispatch(RenderRequest& request) {
    return std::visit(
        [&](auto& r) -> After {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, request::Open>) {
                return open_document(r);
            } else if constexpr (std::is_same_v<T, request::PageImage>) {
                return handle_page_image(r);
            } else if constexpr (std::is_same_v<T, request::DirectPageImage>) {
                if (is_stale_viewer_key(r.key)) return After::next_request;
                route_page_request(r.page, r.width, r.height, r.key, r.generation);
                return After::pool_intake;
            } else {
                // The page buffer serves regions from its tiles while it can;
                // without it they are drawn here.
                if (buffer_ && !env_.buffer_unavailable.load(std::memory_order_relaxed)) {
                    buffer_->send(buffer::Region{r.x0, r.y0, r.x1, r.y1, r.key, r.generation, r.page, r.width,
                                                 r.height});
                    return After::pool_intake;
                }
                render_region(r);
                return After::pool_intake;
            }
        },
        request);
}

void RenderThread::render_region(const request::Region& r) {
    if (is_stale_viewer_key(r.key)) return;
    if (auto fault = region_request_fault(r.x0, r.y0, r.x1, r.y1, r.width, r.height)) {
        env_.logf("[render] region of page {} refused: {}\n", r.page, *fault);
        return;
    }
    if (!ctx_.doc) return;
    auto drawn = render_region_step(*ctx_.doc, r.page, r.x0, r.y0, r.x1, r.y1, r.width, r.height);
    if (!drawn) {
        env_.logf("[render] region of page {} render failed: {}\n", r.page, drawn.error());
        return;
    }
    // A newer view asked for another region while this one was drawn.
    if (is_stale_viewer_key(r.key)) return;
    event::RegionImage e;
    e.pixels = std::move(drawn->pixels);
    e.key = r.key;
    e.generation = r.generation;
    e.x0 = static_cast<float>(r.x0);
    e.y0 = static_cast<float>(r.y0);
    e.x1 = static_cast<float>(r.x1);
    e.y1 = static_cast<float>(r.y1);
    e.page = r.page;
    e.width = drawn->width;
    e.height = drawn->height;
    e.from_pdf = 1;
    env_.events(std::move(e));
}

RenderThread::After RenderThread::handle_page_image(const request::PageImage& r) {
    if (is_stale_viewer_key(r.key)) return After::next_request;
    if (is_thumbnail_request(r.key, r.width)) {
        const bool pool_will_deliver =
            pool_ && r.generation == pool_->generation && pool_->pending_thumbs.contains(r.page);
        // The UI's first ask for a page of the first screen was answered at the open.
        if (pool_will_deliver || delivered_thumbs_.contains(r.page) || screen_thumbs_.erase(r.page) > 0)
            return After::next_request;
        route_page_request(r.page, r.width, r.height, r.key, r.generation);
        // The strip asks for what it shows first: the pages of the first
        // screen drawn here go out one after the other, before paced pool
        // thumbnails (taken once the requests pause).
        return After::next_request;
    }
    if (buffer_) {
        if (buffer_->send(buffer::PageImage{r.page, r.width, r.height, r.key, r.generation}))
            return After::next_request;
        // The manager has ended: nobody else would answer.
        buffer_.reset();
    }
    route_page_request(r.page, r.width, r.height, r.key, r.generation);
    return After::pool_intake;
}

void RenderThread::pool_intake() {
    std::vector<ThumbPoolResult> results;
    // Every worker of a pipe-mode pool is gone: what is still pending will never come.
    bool pool_gone = false;
    const std::size_t room = kArrivedLimit > pool_->arrived.size() ? kArrivedLimit - pool_->arrived.size() : 0;
    bool held_back = false;
    if (pool_->mode == ThumbPoolMode::pipe) {
        if (pool_->results) {
            for (;;) {
                if (results.size() >= room) {
                    held_back = true;
                    break;
                }
                auto r = pool_->results->try_receive();
                if (!r) {
                    pool_gone = r.error() == RecvError::closed;
                    break;
                }
                results.push_back(std::move(*r));
            }
        }
    } else if (room == 0) {
        held_back = true;  // the files wait on disk for the next turns
    } else if (DIR* d = ::opendir(pool_->work_dir.c_str())) {
        std::vector<std::pair<std::uint32_t, std::string>> found;
        while (dirent* e = ::readdir(d)) {
            auto page = pool_result_page(e->d_name);
            if (page && pool_->pending_thumbs.contains(*page) && !delivered_thumbs_.contains(*page) &&
                !pool_->arrived.contains(*page))
                found.emplace_back(*page, e->d_name);
        }
        ::closedir(d);
        for (const auto& [page, name] : found) {
            if (results.size() >= room) {
                held_back = true;  // the files wait on disk for the next turns
                break;
            }
            // The entry file layout; unreadable or short files are looked at again next turn.
            if (auto image = read_thumb_cache_entry_file(pool_->work_dir / name))
                results.push_back({page, std::move(*image)});
        }
    }

    // Read before anything is passed on: what waits on an answer may move the
    // clock as soon as it sees one.
    if (!results.empty() || held_back) pool_->last_progress = env_.now();
    for (auto& r : results) {
        if (delivered_thumbs_.contains(r.page) || !pool_->pending_thumbs.contains(r.page)) continue;
        pool_->arrived.insert_or_assign(r.page, std::move(r.image));
    }
    // What the strip shows comes first, however late its worker answered.
    const std::uint32_t focus = thumb_priority_page().load(std::memory_order_relaxed);
    for (std::size_t n = 0; n < kIntakeBatch && !pool_->arrived.empty(); ++n) {
        auto it = pool_->arrived.find(nearest_page(pool_->arrived, focus));
        const std::uint32_t page = it->first;
        PageImage image = std::move(it->second);
        pool_->arrived.erase(it);
        std::this_thread::sleep_for(kThumbPace);
        deliver_pool_thumb(page, std::move(image));
    }

    const Instant now = env_.now();
    // While the pool still hands pages over, the ones not drawn yet are
    // queued behind them, not lost.
    const bool stalled = !pool_->last_progress || now - *pool_->last_progress > kLateAfter;
    std::vector<std::uint32_t> late;
    if (pool_gone || stalled)
        for (const auto& [page, since] : pool_->pending_thumbs)
            if ((pool_gone || now - since > kLateAfter) && !pool_->arrived.contains(page)) late.push_back(page);
    for (auto page : late) {
        pool_->pending_thumbs.erase(page);
        render_page_image(page, kThumbnailWidth, kLateThumbHeight, thumbnail_key(page), pool_->generation);
    }

    if (pool_->pending_thumbs.empty()) {
        start_thumb_store();
        stop_pool();
    }
}

void RenderThread::start_thumb_store() {
    auto entries = std::move(pool_->store_list);
    pool_->store_list.clear();
    if (entries.empty()) return;
    helpers_.start("thumb-store", [&env = env_, cache = env_.thumb_cache, sig = ctx_.signature,
                                   entries = std::move(entries)]() mutable {
        write_thumb_cache_thread(std::move(cache), sig, std::move(entries), &env.stopping);
    });
}

void RenderThread::deliver_pool_thumb(std::uint32_t page, PageImage image) {
    pool_->pending_thumbs.erase(page);
    delivered_thumbs_.insert(page);
    const auto delivered = delivered_thumbs_.size();
    if (delivered % 23 == 0 || pool_->pending_thumbs.empty()) {
        const auto first = first_open_instant().get();
        env_.logf("[pool] {} thumbnail về cha sau {} ms từ lúc mở\n", delivered,
                  first ? env_.ms_since(*first) : 0);
    }
    pool_->store_list.push_back({page, image.width, image.height, image.pixels});
    if (pool_->store_list.size() >= kStoreChunk) start_thumb_store();
    env_.events(event::PageImage{std::move(image), thumbnail_key(page), pool_->generation, page, kThumbnailWidth});
}

void RenderThread::stop_pool() {
    if (!pool_) return;
    if (pool_->mode == ThumbPoolMode::file && env_.pool) env_.pool->clean_work_dir(pool_->work_dir);
    pool_.reset();  // dropping the receiver ends a pipe-mode pool
}

void RenderThread::scan_step() {
    {
        std::lock_guard engine(pdf::pdf_engine_lock());
        const std::uint32_t count = static_cast<std::uint32_t>(scan_->sizes.size());
        for (std::uint32_t i = 0; i < kScanStepPages && scan_->next_page < count; ++i, ++scan_->next_page) {
            if (auto size = page_size_locked(*ctx_.doc, scan_->next_page)) scan_->sizes[scan_->next_page] = *size;
        }
        if (scan_->next_page < count) return;
    }
    const auto count = static_cast<std::uint32_t>(scan_->sizes.size());
    write_meta_cache_entry(env_.thumb_cache, ctx_.signature, count, scan_->sizes, scan_->labels);
    const PageSize first = scan_->sizes.front();
    const bool mixed = std::any_of(scan_->sizes.begin(), scan_->sizes.end(),
                                   [&](const PageSize& s) { return !same_size(s, first); });
    if (mixed) env_.events(event::PageSizes{std::move(scan_->sizes), scan_->generation});
    scan_.reset();
}

void RenderThread::shut_down() {
    env_.stopping.store(true);
    scan_.reset();
    delivered_thumbs_.clear();
    screen_thumbs_.clear();
    stop_pool();
    helpers_.join_all();
    close_document(ctx_.doc);
    buffer_.reset();
    // Queued document work is not wanted any more; the document thread ends.
    doc_sender_.shutdown();
    doc_sender_.reset();
}

}  // namespace qm::render::detail
