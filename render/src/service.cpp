#include "qm/render/service.hpp"

#include "qm/platform/held_file.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/render/protocol.hpp"
#include "threads.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qm::render {

namespace detail {

// The threads of one service and what they share; joined by stop_render_service
// or, failing that, when the last handle goes.
struct ServiceThreads {
    // The threads hold the environment too, so it outlives a thread that could not be joined.
    std::shared_ptr<ServiceEnv> env = std::make_shared<ServiceEnv>();
    Sender<RenderRequest> control;  // used only to shut the request channel
    std::thread render;
    std::thread doc;
    std::function<void()> stop_buffer;
    std::once_flag stopped;

    void stop() {
        std::call_once(stopped, [&] {
            control.shutdown();
            control.reset();
            join(render);
            join(doc);
            if (env->pool) env->pool->shutdown();
            // The buffer's workers and threads go with the service.
            if (stop_buffer) stop_buffer();
        });
    }

    static void join(std::thread& t) {
        if (!t.joinable()) return;
        // A last handle dropped from inside the service (by the event callback) cannot wait for itself.
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }

    ~ServiceThreads() { stop(); }
};

}  // namespace detail

namespace {

std::shared_ptr<const platform::Config> process_config() {
    return std::shared_ptr<const platform::Config>(&platform::config(), [](const platform::Config*) {});
}

std::shared_ptr<const platform::Clock> process_clock() {
    return std::shared_ptr<const platform::Clock>(&platform::steady_clock(), [](const platform::Clock*) {});
}

[[noreturn]] void fatal(const LogSink& log, const char* what) {
    if (log) log(std::string(what) + "\n");
    std::abort();
}

}  // namespace

RenderService start_render_service(EventCallback callback, RenderServiceOptions options) {
    auto [request_tx, request_rx] = make_channel<RenderRequest>();
    auto [doc_tx, doc_rx] = make_channel<detail::DocThreadMessage>();

    auto shared_callback = std::make_shared<EventCallback>(std::move(callback));
    auto threads = std::make_shared<detail::ServiceThreads>();
    auto env_ptr = threads->env;
    auto& env = *env_ptr;
    env.events = [shared_callback](RenderEvent event) { filter_stale_page_images(*shared_callback, std::move(event)); };
    if (options.events_together)
        env.events_together = [together = std::move(options.events_together)](std::vector<RenderEvent> batch) {
            std::vector<RenderEvent> kept;
            kept.reserve(batch.size());
            const EventCallback keep = [&kept](RenderEvent e) { kept.push_back(std::move(e)); };
            for (auto& e : batch) filter_stale_page_images(keep, std::move(e));
            together(std::move(kept));
        };
    env.log = options.log ? std::move(options.log) : stderr_log_sink();
    env.clock = options.clock ? std::move(options.clock) : process_clock();
    env.cache = options.page_cache ? std::move(options.page_cache) : std::make_shared<PageImageCache>();
    env.config = options.config ? std::move(options.config) : process_config();
    env.pool = std::move(options.thumb_pool);
    if (options.thumb_cache) {
        env.thumb_cache = std::move(*options.thumb_cache);
    } else if (auto cache = default_thumb_cache()) {
        env.thumb_cache = std::move(*cache);
    } else {
        // Without a private cache folder nothing is cached; every open is cold.
        env.log(fmt::format("[render] thumbnail cache unavailable: {}\n", cache.error()));
        env.thumb_cache = make_thumb_cache({});
    }

    std::optional<Sender<BufferRequest>> buffer;
    const auto qm_buf = env.config->get("QM_BUF");
    if (options.start_page_buffer && qm_buf != std::optional<std::string>("0")) {
        buffer = options.start_page_buffer(
            [shared_callback, env_ptr](RenderEvent e) {
                if (std::holds_alternative<event::BufferUnavailable>(e))
                    env_ptr->buffer_unavailable.store(true, std::memory_order_relaxed);
                (*shared_callback)(std::move(e));
            },
            request_tx);
        if (buffer) threads->stop_buffer = std::move(options.stop_page_buffer);
    }

    threads->control = request_tx;
    // Named by this thread as they start, so that they carry their names when
    // the service is handed out without this thread waiting for them to run.
    try {
        threads->doc = std::thread([env_ptr, rx = std::move(doc_rx)]() mutable {
            platform::set_thread_name("pdfium-doc");
            detail::doc_thread_main(*env_ptr, std::move(rx));
        });
    } catch (const std::system_error&) {
        fatal(env.log, "spawn doc thread");
    }
    platform::set_thread_name(threads->doc, "pdfium-doc");
    try {
        threads->render = std::thread([env_ptr, rx = std::move(request_rx), tx = std::move(doc_tx),
                                       buffer = std::move(buffer)]() mutable {
            platform::set_thread_name("pdfium-render");
            detail::RenderThread thread(*env_ptr, std::move(rx), std::move(tx), std::move(buffer));
            thread.run();
        });
    } catch (const std::system_error&) {
        fatal(env.log, "spawn render thread");
    }
    platform::set_thread_name(threads->render, "pdfium-render");

    return RenderService{std::move(request_tx), std::make_shared<std::atomic<std::uint64_t>>(0), std::move(threads)};
}

void stop_render_service(const RenderService& service) {
    if (service.threads) service.threads->stop();
}

std::uint64_t current_generation(const RenderService& service) {
    return service.generation_counter ? service.generation_counter->load() : 0;
}

namespace {
void send_open(const RenderService& service, std::string path, std::optional<DocumentSignature> hint) {
    if (!service.generation_counter) return;
    const std::uint64_t id = service.generation_counter->fetch_add(1) + 1;
    // Held from the moment it is asked for, so that a file moved or replaced
    // under the name later changes nothing the service draws. Where the held
    // file has no name to read it by (no /proc), the name is read as before.
    auto held = platform::HeldFile::open(path);
    if (held && ::access(held->read_path().c_str(), R_OK) != 0) held.reset();
    service.request_sender.send(request::Open{id, std::move(path), hint, std::move(held)});
}
}  // namespace

void send_open_document_request(const RenderService& service, std::string path) {
    send_open(service, std::move(path), std::nullopt);
}

void send_open_document_request_with_hint(const RenderService& service, std::string path,
                                          DocumentSignature signature) {
    send_open(service, std::move(path), signature);
}

void send_render_request(const RenderService& service, RenderRequest request) {
    service.request_sender.send(std::move(request));
}

}  // namespace qm::render
