#pragma once
// The render thread, the document thread and the page-image jobs they share
// (private to the module).
#include "engine_ops.hpp"
#include "qm/render/buffer_request.hpp"
#include "qm/render/channel.hpp"
#include "qm/render/thumb_pool.hpp"
#include "service_env.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qm::render::detail {

// ---- Messages from the render thread to the document thread.
namespace doc_msg {
struct LoadDocument {
    std::string path;
    std::uint64_t generation = 0;
    DocumentSignature signature = 0;
    std::uint64_t epoch = 0;  // open_epoch() of the open that sent it
};
struct CloseDocument {};
struct RenderPage {
    RenderKey key = 0;
    std::uint64_t generation = 0;
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t max_height = 0;
};
}  // namespace doc_msg
using DocThreadMessage = std::variant<doc_msg::LoadDocument, doc_msg::CloseDocument, doc_msg::RenderPage>;

// ---- Render thread state.
struct DocumentContext {
    std::optional<Document> doc;
    DocumentSignature signature = 0;
};

struct ThumbPoolState {
    ThumbPoolMode mode = ThumbPoolMode::pipe;
    std::optional<Receiver<ThumbPoolResult>> results;  // pipe mode
    std::filesystem::path work_dir;                    // file mode
    std::uint64_t generation = 0;
    std::map<std::uint32_t, Instant> pending_thumbs{};
    // Thumbnails taken from the pool and not passed on yet; they go out
    // nearest the page the strip points at first.
    std::map<std::uint32_t, PageImage> arrived{};
    std::vector<StoredThumb> store_list{};
    // The last intake that took thumbnails or left some waiting for want of
    // room: pages count as late only once the pool has made no progress.
    std::optional<Instant> last_progress{};
};

struct SizeScan {
    std::vector<PageSize> sizes;
    std::vector<PageLabel> labels;
    std::uint32_t next_page = 1;
    std::uint64_t generation = 0;
};

// The first screen of a cold open, drawn unasked: pages [0, pages).
struct ScreenDraw {
    std::uint32_t pages = 0;
    std::uint32_t next = 0;
    float aspect = 0;
    std::uint64_t generation = 0;
    bool known = false;                   // the disk cache may hold some of its pages
    std::vector<event::PageImage> drawn;  // not sent yet
    std::vector<StoredThumb> store;       // for the disk cache
};

// A pool just started, not yet tied to a document.
struct StartedPool {
    ThumbPoolMode mode = ThumbPoolMode::pipe;
    std::optional<Receiver<ThumbPoolResult>> results;
    std::filesystem::path work_dir;
};

class RenderThread {
public:
    RenderThread(ServiceEnv& env, Receiver<RenderRequest> requests, Sender<DocThreadMessage> doc_sender,
                 std::optional<Sender<BufferRequest>> buffer);
    void run();

    // Page images (shared with the document thread's rules).
    void route_page_request(std::uint32_t page, std::uint32_t width, std::uint32_t max_height, RenderKey key,
                            std::uint64_t generation);
    void render_page_image(std::uint32_t page, std::uint32_t width, std::uint32_t max_height, RenderKey key,
                           std::uint64_t generation);

private:
    enum class After { next_request, pool_intake };
    bool bind_engine();
    After dispatch(RenderRequest& request);
    After handle_page_image(const request::PageImage& r);
    // Draws a viewer region with the engine and sends it, unless its key went
    // stale or the request cannot be drawn (then only a "[render]" line).
    void render_region(const request::Region& r);
    void pool_intake();
    void deliver_pool_thumb(std::uint32_t page, PageImage image);
    void stop_pool();
    void start_thumb_store();
    void scan_step();
    void shut_down();

    // Opening a document.
    After open_document(const request::Open& open);
    void warm_open(const request::Open& open, DocumentSignature sig, ThumbCacheMeta meta);
    void cold_open(const request::Open& open, DocumentSignature sig, Instant t1, std::uint64_t sig_ms);
    std::optional<StartedPool> start_pool(const std::string& path, std::optional<std::vector<std::uint32_t>> pages,
                                          std::uint32_t workers, std::uint64_t request_id, bool early,
                                          std::uint32_t first_screen);
    void discard_started_pool(StartedPool& pool);
    // The first screen's thumbnails, drawn unasked at the open as the UI
    // would ask for them (every page at page 0's aspect), one page a call.
    void draw_screen_page(ScreenDraw& screen);
    void send_screen_pages(ScreenDraw& screen);

    ServiceEnv& env_;
    Receiver<RenderRequest> requests_;
    Sender<DocThreadMessage> doc_sender_;
    std::optional<Sender<BufferRequest>> buffer_;
    DocumentContext ctx_;
    std::set<std::uint32_t> delivered_thumbs_;
    // The first screen's thumbnails, sent unasked at the open.
    std::set<std::uint32_t> screen_thumbs_;
    std::optional<ThumbPoolState> pool_;
    std::optional<SizeScan> scan_;
    HelperThreads helpers_;
    // The file of the current document, kept open while its workers may still read it.
    std::shared_ptr<const platform::HeldFile> held_;
};

void doc_thread_main(ServiceEnv& env, Receiver<DocThreadMessage> messages);

struct PrefetchJob {
    std::atomic<std::uint32_t> next_page{0};
    std::uint32_t page_count = 0;  // at most 200
    std::uint64_t epoch = 0;
    DocumentSignature signature = 0;
};
void load_thumbnails_thread(ServiceEnv& env, PrefetchJob& job);

inline constexpr int kPrefetchThreads = 8;
inline constexpr std::uint32_t kPrefetchPageLimit = 200;
inline constexpr std::uint32_t kLateThumbHeight = 8000;
inline constexpr auto kLateAfter = std::chrono::seconds(12);
inline constexpr std::uint32_t kScanStepPages = 6;
inline constexpr auto kThumbPace = std::chrono::milliseconds(2);
// How long the first screen's drawing may hold back the opened document.
inline constexpr auto kFirstScreenHold = std::chrono::milliseconds(30);
// Pool thumbnails passed on per intake: between two batches, newly arrived
// pages nearer the pointed page overtake the ones that wait.
inline constexpr std::size_t kIntakeBatch = 8;
// Pool thumbnails handed to a disk-cache writer at a time, so copies kept for
// the cache never add up to a whole large document.
inline constexpr std::size_t kStoreChunk = 64;
// Pool thumbnails taken in and not passed on yet, at most: the rest wait in
// the pool (its workers stop taking pages while its channel is full), so a
// large document's pictures drawn faster than they are passed on do not all
// sit in memory at once.
inline constexpr std::size_t kArrivedLimit = 128;

}  // namespace qm::render::detail
