#pragma once
// The rendering service: the UI thread's handle and its start and stop.
//
// Requests go in through the handle; every result comes back as a RenderEvent
// handed to the event callback, from the service's own threads ("pdfium-render",
// "pdfium-doc", and the pool's), so the callback only posts the event on.
#include "qm/platform/clock.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/buffer_request.hpp"
#include "qm/render/channel.hpp"
#include "qm/render/log.hpp"
#include "qm/render/messages.hpp"
#include "qm/render/page_image_cache.hpp"
#include "qm/render/thumb_cache.hpp"
#include "qm/render/thumb_pool.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::render {

// Starts the page buffer manager with the unfiltered event callback and a
// sender of the render thread's requests; returns the manager's sender.
using PageBufferStarter =
    std::function<std::optional<Sender<BufferRequest>>(EventCallback events, Sender<RenderRequest> requests)>;

struct RenderServiceOptions {
    LogSink log;                                      // default: standard error
    std::shared_ptr<const platform::Clock> clock;     // default: the steady clock
    std::shared_ptr<PageImageCache> page_cache;       // default: a new 12 MiB cache
    std::optional<ThumbCache> thumb_cache;            // default: default_thumb_cache()
    std::shared_ptr<ThumbPool> thumb_pool;            // default: none; thumbnails rendered on the render thread
    PageBufferStarter start_page_buffer;              // default: none; the page buffer is off
    std::function<void()> stop_page_buffer;           // run when the service stops, if the buffer started
    std::shared_ptr<const platform::Config> config;   // default: platform::config()
    // Receives at once, in order, events the render thread sends together: an
    // opened document and the first screen's pictures drawn with it, so that
    // the receiver can take them in without a frame between. Default: none,
    // each goes to the event callback.
    std::function<void(std::vector<RenderEvent>)> events_together;
};

namespace detail {
struct ServiceThreads;
}

// The UI thread's handle; copies share everything.
struct RenderService {
    Sender<RenderRequest> request_sender;
    std::shared_ptr<std::atomic<std::uint64_t>> generation_counter;
    std::shared_ptr<detail::ServiceThreads> threads;
};

RenderService start_render_service(EventCallback callback, RenderServiceOptions options = {});

// Ends the service: pending requests are dropped, every thread the service
// started is joined, the pool is shut down. Later sends are dropped. Idempotent.
void stop_render_service(const RenderService& service);

// The generation of the newest Open sent (0 before the first).
std::uint64_t current_generation(const RenderService& service);

// Sends Open with the next generation (the first document gets 1).
void send_open_document_request(const RenderService& service, std::string path);
void send_open_document_request_with_hint(const RenderService& service, std::string path,
                                          DocumentSignature signature);

// Page and region requests; a closed service drops them silently.
void send_render_request(const RenderService& service, RenderRequest request);

}  // namespace qm::render
