/*
 * Answers requests for page pictures by sending image events, going to the caches before drawing
 * anything. A request enters through route_page_request, which serves it on the render thread or
 * passes it to the thread running doc_thread_main, which holds a Document of its own. Both threads
 * read and fill one shared image cache, and load_thumbnails_thread fills it ahead of requests from
 * thumbnails on disk. The document and prefetch threads compare the open epoch with the one their
 * work began under, so that pages of an earlier document stay out of that cache.
 */
#include "qm/pdf/engine.hpp"
#include "qm/render/page_render.hpp"
#include "qm/render/protocol.hpp"
#include "threads.hpp"

#include <mutex>
#include <thread>

namespace qm::render::detail {

namespace {

event::PageImage page_event(PageImage image, RenderKey key, std::uint64_t generation, std::uint32_t page,
                            std::uint32_t requested_width) {
    return event::PageImage{std::move(image), key, generation, page, requested_width};
}

// A picture over the limit is still delivered, only not stored, so asking for it again draws it
// again.
bool fits_cache(const PageImage& image) { return image.pixels.size() <= kPageImageCacheLimit; }

}  // namespace

void RenderThread::route_page_request(std::uint32_t page, std::uint32_t width, std::uint32_t max_height,
                                      RenderKey key, std::uint64_t generation) {
    // Thumbnails are handled here even without a document, because the memory or disk cache may
    // answer them; when both miss, render_page_image forwards the request itself.
    if (is_thumbnail_request(key, width) || ctx_.doc) {
        render_page_image(page, width, max_height, key, generation);
        return;
    }
    // The document thread holds the document (or is loading it): a failed send drops the request.
    doc_sender_.send(doc_msg::RenderPage{key, generation, page, width, max_height});
}

void RenderThread::render_page_image(std::uint32_t page, std::uint32_t width, std::uint32_t max_height,
                                     RenderKey key, std::uint64_t generation) {
    // Taking the key also removes it, so one mark covers one request.
    const bool preview = take_preview_key(key);
    auto& cache = *env_.cache;

    if (is_thumbnail_request(key, width)) {
        bool from_disk = false;
        auto image = cache.get(page, kThumbnailWidth);
        if (!image) {
            // Disk is read only after memory misses. from_disk records that, so a picture that
            // came from memory is not put back there.
            image = read_thumb_cache_entry(env_.thumb_cache, ctx_.signature, page, kThumbnailWidth);
            from_disk = image.has_value();
        }
        if (image) {
            std::this_thread::sleep_for(kThumbPace);
            // The cache copy has to be made before the next line moves the pixels into the event.
            if (from_disk && fits_cache(*image)) cache.put(page, kThumbnailWidth, *image);
            env_.events(page_event(std::move(*image), key, generation, page, kThumbnailWidth));
            return;
        }
    }

    // A preview neither reads the cache nor fills it: its pixels are averaged down from a larger
    // drawing and differ from an ordinary render of the same width.
    if (!preview) {
        // Delivered while the cache lock is held.
        const bool hit = cache.with_cached(page, width, [&](PageImage image) {
            env_.events(page_event(std::move(image), key, generation, page, width));
        });
        if (hit) return;
    }
    if (!ctx_.doc) {
        // A thumbnail in neither cache while the document thread holds the document: it draws it.
        if (is_thumbnail_request(key, width))
            doc_sender_.send(doc_msg::RenderPage{key, generation, page, width, max_height});
        return;
    }

    const Instant start = env_.now();
    // A preview is drawn at twice the size and halved afterwards. For width 800 the target is
    // 1600, and halve_image brings it back to 800 with four drawn pixels averaged into each.
    const std::uint32_t target_width = preview ? width * 2 : width;
    const std::uint32_t target_height = preview ? max_height * 2 : max_height;
    auto rendered = render_page_step(*ctx_.doc, page, target_width, target_height);
    if (!rendered) {
        env_.logf("[render] page {} render failed: {}\n", page, rendered.error());
        return;
    }
    PageImage image = preview ? halve_image(*rendered) : std::move(*rendered);
    env_.logf("[render] page {} @ {}px{} -> {}x{} in {} ms\n", page, width, preview ? " (xem trước)" : "",
              image.width, image.height, env_.ms_since(start));

    if (preview) {
        // filter_stale_page_images compares this width with the one recorded for the key, so 0
        // passes there only when the key has no entry or an entry of 0.
        env_.events(page_event(std::move(image), key, generation, page, 0));
    } else if (is_thumbnail_request(key, width)) {
        // A freshly drawn thumbnail goes to disk and not to memory; a later request that reads it
        // back puts it in memory. The write comes first because the event takes the pixels.
        write_thumb_cache_entry(env_.thumb_cache, ctx_.signature, page, kThumbnailWidth, image.width, image.height,
                                image.pixels);
        env_.events(page_event(std::move(image), key, generation, page, kThumbnailWidth));
    } else {
        if (fits_cache(image)) cache.put(page, width, image);
        env_.events(page_event(std::move(image), key, generation, page, width));
    }
}

// Handles messages strictly in order, so a page asked for after a load waits for that load to
// finish. The loop ends when receive fails, and the document this thread owns is closed on the way
// out.
void doc_thread_main(ServiceEnv& env, Receiver<DocThreadMessage> messages) {
    std::optional<Document> doc;
    std::uint64_t doc_generation = 0;
    // A render that ends after a newer open cleared the cache must not refill it
    // with this document's page.
    std::uint64_t doc_epoch = 0;
    const auto still_current = [&] { return open_epoch().load() == doc_epoch; };
    // Stays false after a failed bind, so the next load tries again; until a bind succeeds, no
    // document is loaded here.
    bool bound = false;
    while (auto message = messages.receive()) {
        if (auto* load = std::get_if<doc_msg::LoadDocument>(&*message)) {
            // Bound on first use: by then the render thread has bound the engine.
            if (!bound) bound = pdf::bind_pdfium_for_role(pdf::EngineRole::document_thread).has_value();
            const Instant start = env.now();
            std::optional<Document> loaded;
            if (bound) {
                // Held for the whole read and load. RenderThread::scan_step takes the same lock,
                // so its page scan waits meanwhile.
                std::lock_guard engine(pdf::pdf_engine_lock());
                auto result = pdf::read_and_load_document(load->path, [&] { return env.now(); });
                if (result) loaded = std::move(*result);
            }
            if (!loaded) {
                env.logf("[render] doc nền nạp lỗi\n");
                // The new document was already announced: the earlier one must not answer for it.
                close_document(doc);
                continue;
            }
            // The earlier document is closed only once the new one has loaded, so both are open
            // for a moment.
            close_document(doc);
            doc = std::move(loaded);
            doc_generation = load->generation;
            // Taken from the message, not from the live counter. If a load sent under epoch 5
            // finishes after the counter reached 6, still_current is false and its pages are
            // delivered but not cached.
            doc_epoch = load->epoch;
            env.logf("[render] doc nền nạp xong gen{} sau {} ms (sig {:016x})\n", doc_generation, env.ms_since(start),
                     load->signature);
        } else if (std::holds_alternative<doc_msg::CloseDocument>(*message)) {
            close_document(doc);
        } else if (auto* r = std::get_if<doc_msg::RenderPage>(&*message)) {
            // Checked when the message is taken, not when it was sent, so viewer requests
            // overtaken while queued cost no drawing.
            if (is_stale_viewer_key(r->key)) continue;
            // The picture may have reached the cache while the message waited, and a hit can be
            // answered even with no document loaded.
            const bool hit = env.cache->with_cached(r->page, r->width, [&](PageImage image) {
                env.events(event::PageImage{std::move(image), r->key, r->generation, r->page, r->width});
            });
            if (hit || !doc) continue;
            const Instant start = env.now();
            auto image = render_page_step(*doc, r->page, r->width, r->max_height);
            if (!image) continue;
            env.logf("[render] nen: page {} @ {}px -> {}x{} trong {} ms\n", r->page, r->width, image->width,
                     image->height, env.ms_since(start));
            if (fits_cache(*image)) env.cache->put_if(r->page, r->width, *image, still_current);
            env.events(event::PageImage{std::move(*image), r->key, r->generation, r->page, r->width});
        }
    }
    close_document(doc);
}

// Several threads can share one job: fetch_add gives each of them a different page, so two threads
// starting together get 0 and 1. A thread returns when the pages run out or another document is
// opened.
void load_thumbnails_thread(ServiceEnv& env, PrefetchJob& job) {
    while (!env.stopping.load()) {
        const std::uint32_t page = job.next_page.fetch_add(1);
        if (page >= job.page_count || open_epoch().load() != job.epoch) return;
        auto image = read_thumb_cache_entry(env.thumb_cache, job.signature, page, kThumbnailWidth);
        if (!image) continue;
        // The epoch is tested again because a new open may have happened during the disk read,
        // after the test at the top of the loop.
        env.cache->put_if(page, kThumbnailWidth, std::move(*image),
                          [&] { return open_epoch().load() == job.epoch; });
    }
}

}  // namespace qm::render::detail
