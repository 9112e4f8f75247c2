/*
 * Runs the page buffer: one thread owns all Manager state and is reached through a channel, which
 * carries callers' requests as well as the lines and exits of worker processes. A page request is
 * answered from a tile file when one is wide enough; otherwise it waits while schedule has workers
 * build the level. When a level fails or the buffer is given up, waiting requests go to the render
 * thread to be drawn directly. Manager needs no locks of its own; the current sender and the
 * current document are shared with other threads under separate mutexes.
 */
#include "qm/buf/manager.hpp"

#include "qm/buf/compose.hpp"
#include "qm/buf/folders.hpp"
#include "qm/buf/format.hpp"
#include "qm/buf/protocol.hpp"
#include "qm/buf/reader.hpp"
#include "qm/buf/worker_process.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/process.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/render/page_render.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/signature.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace qm::buf {

namespace fs = std::filesystem;
using render::BufferRequest;
using render::RenderKey;
using render::RenderRequest;
using render::Sender;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto k_pause_limit = std::chrono::seconds(3);
// With no worker busy there is nothing to watch, so this is just a long sleep; when it runs out
// the loop takes an ordinary turn.
constexpr auto k_idle_wait = std::chrono::seconds(3600);
// A command unanswered for this long (while not paused) means a hung worker.
constexpr auto k_hung_worker = std::chrono::seconds(60);
// How long stop_page_buffer waits for the shutdown to be acknowledged before it leaves the thread
// to finish alone.
constexpr auto k_stop_wait = std::chrono::seconds(5);
// Once failure_count_ reaches this, pages of the current document are rendered directly until
// another document is set.
constexpr std::uint32_t k_give_up_failures = 3;
constexpr std::uint32_t k_quick_width = 1024;

using LevelKey = std::pair<std::uint32_t, std::uint8_t>;

// ---- Process-wide records; never destroyed, so late threads can still touch them.

struct SenderSlot {
    // Guards both fields, which are replaced together so that a sender is never paired with the
    // thread of another manager.
    std::mutex mutex;
    std::optional<Sender<BufferRequest>> sender;
    std::shared_ptr<std::thread> thread;
};
SenderSlot& sender_slot() {
    static auto& slot = *new SenderSlot;
    return slot;
}

struct DocumentRecord {
    std::mutex mutex;
    std::optional<BufferedDocument> value;
};
DocumentRecord& document_record() {
    static auto& rec = *new DocumentRecord;
    return rec;
}

// Counts regions served by read_buffered_page_region; those the manager composes itself are not
// included.
std::atomic<std::uint64_t>& region_reads() {
    static auto& n = *new std::atomic<std::uint64_t>(0);
    return n;
}

// An empty file gives an empty vector, while a file that cannot be opened or ends before its
// measured size gives nullopt.
std::optional<std::vector<std::uint8_t>> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0) return std::nullopt;
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

// The words are views into line, so the caller must keep that text alive while using them.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A malformed or oversized word reads as 0 and cannot be told from a real "0". For example "12x"
// gives 0, and "300" gives 0 when T is an 8-bit type.
template <class T>
T parse_or_zero(std::string_view word) {
    std::uint64_t v = 0;
    if (word.empty()) return 0;
    for (char c : word) {
        if (c < '0' || c > '9') return 0;
        // Checked before multiplying, with room for the largest digit, so v cannot wrap. The last
        // few values below the 64-bit limit are refused as well.
        if (v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return 0;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > std::numeric_limits<T>::max()) return 0;
    return static_cast<T>(v);
}

// Drops the fraction, unlike the rounding used for level sizes: 2170.5 becomes 2170. NaN and
// negative values give 0.
std::uint32_t saturate_u32(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

bool same_path(const fs::path& a, const fs::path& b) {
    // Component by component, so "a//b" and "a/b" agree; letter case matters.
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        if (ia->empty() && ib->empty()) continue;
        if (*ia != *ib) return false;
    }
    // Both must run out together: "a/" has an empty last component and so differs from "a".
    return ia == a.end() && ib == b.end();
}

bool stale(RenderKey key) { return render::is_stale_viewer_key(key); }

// ---- The manager.

struct PendingPageRequest {
    RenderKey key = 0;
    std::uint64_t generation = 0;
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Set once a too narrow level 0 has been delivered for this request, so the same preview is
    // not sent again on every turn while level 1 is being built.
    bool preview_sent = false;
};

enum class WorkerState { building = 0, region = 1, idle = 2 };

// A worker process together with the one command it may be working on. page and level describe a
// build and region_seq a region render; state tells which of them applies.
struct BufferWorker {
    BufferWorkerProcess process;
    WorkerState state = WorkerState::idle;
    std::uint8_t level = 0;
    std::uint32_t page = 0;
    std::uint64_t region_seq = 0;
    std::uint64_t id = 0;
    // Cleared when a command could not be written; schedule picks only workers that still have it.
    bool has_stdin = true;
    // Marks workers stopped by a pause, so that only those are resumed afterwards.
    bool suspended = false;
    std::chrono::nanoseconds sent_at{0};  // unpaused time when the command went out
};

// Every method runs on the thread that calls run. Worker callbacks do not touch this object: they
// send messages to the same channel, which is why it holds a sender to itself.
class Manager {
public:
    Manager(PageBufferOptions options, render::EventCallback events, Sender<RenderRequest> requests,
            Sender<BufferRequest> self)
        : opt_(std::move(options)), event_sink_(std::move(events)), render_requests_(std::move(requests)),
          self_sender_(std::move(self)) {
        unpaused_since_ = now();
    }

    void run(render::Receiver<BufferRequest> rx);

private:
    // ---- helpers
    Clock::time_point now() const { return opt_.clock->now(); }
    void log(std::string line) const {
        if (opt_.log) opt_.log(line);
    }
    std::uint64_t ms_since(Clock::time_point t) const {
        const auto d = now() - t;
        // The clock is supplied from outside, so an interval that comes out negative is shown as
        // 0.
        return d.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }
    // A clock that stands still during a pause. A worker that ran 40 s, was suspended for 100 s
    // and ran another 10 s has used 50 s, and is not yet taken for hung.
    std::chrono::nanoseconds unpaused_now() const {
        return paused_ ? unpaused_total_ : unpaused_total_ + (now() - unpaused_since_);
    }
    void deliver(render::RenderEvent e) {
        if (event_sink_) event_sink_(std::move(e));
    }
    void direct(std::uint32_t page, std::uint32_t width, std::uint32_t height, RenderKey key, std::uint64_t gen) {
        (void)render_requests_.send(render::request::DirectPageImage{page, width, height, key, gen});
    }
    void direct(const PendingPageRequest& r) { direct(r.page, r.width, r.height, r.key, r.generation); }

    // ---- requests
    bool handle(BufferRequest& request);
    void set_document(const render::buffer::SetDocument& r);
    void page_image(const render::buffer::PageImage& r);
    void region(const render::buffer::Region& r);
    void interactive(bool active);
    void shutdown(const render::buffer::Shutdown& r);
    void drop_state();

    // ---- workers
    std::optional<std::size_t> launch_worker();
    bool dispatch(std::size_t index, std::optional<LevelKey> level);
    void worker_line(std::uint64_t id, const std::string& line);
    void worker_exit(std::uint64_t id);
    void stop_workers();
    void report_failure(const std::string& message);
    // A page the engine cannot load: said once per document, apart from the
    // buffer's own failures, which still reach the UI after it.
    void report_unloadable_page(std::uint32_t page, const std::string& message);
    void fail_level(LevelKey key);
    void send_page_direct(std::uint32_t page);
    void check_hung_workers();

    // ---- tiles
    const TileFileHeader* cached_tile_header(std::uint32_t page, std::uint8_t level);
    // Looks only at what is cached: it neither reads the disk nor marks the level as used, so a
    // scheduling decision does not protect a level from eviction.
    const TileFileHeader* peek_header(std::uint32_t page, std::uint8_t level) const {
        auto it = header_cache_.find({page, level});
        return it == header_cache_.end() ? nullptr : &it->second;
    }
    void drop_header(LevelKey key, bool delete_file);
    void bad_level_file(LevelKey key, const std::string& path);
    bool serve(PendingPageRequest& r);
    void serve_pending();
    void serve_pending_region();
    RegionNeed classify_pending_region() const;
    void schedule();
    void give_up();
    void enforce_capacity(std::uint32_t spared_page);
    void hand_stranded_requests();

    ManagerSnapshot snapshot() const;

    PageBufferOptions opt_;
    render::EventCallback event_sink_;
    Sender<RenderRequest> render_requests_;
    Sender<BufferRequest> self_sender_;

    // Holds at most one region; a newer request replaces the one waiting, as only the latest view
    // matters.
    std::optional<render::buffer::Region> pending_region_;
    // The number sent with the command and the request it belongs to, so that an answer can be
    // matched to its request.
    std::optional<std::pair<std::uint64_t, render::buffer::Region>> region_in_flight_;
    std::optional<BufferInstanceDir> instance_dir_;
    fs::path root_;
    std::optional<std::string> root_error_;
    fs::path tile_folder_;
    // Pages in the order they were first asked for, without duplicates. schedule builds level 1
    // ahead in this order.
    std::vector<std::uint32_t> wanted_pages_;
    std::vector<PendingPageRequest> pending_requests_;
    std::vector<BufferWorker> workers_;
    std::optional<std::pair<fs::path, render::DocumentSignature>> document_;
    std::shared_ptr<const platform::HeldFile> document_held_;
    // The file's own signature when the document was set: a file written over
    // in place since then (same file, other bytes) gets no worker, whose tiles
    // would show the new bytes; the render thread draws from the bytes it read.
    render::DocumentSignature document_file_signature_ = 0;
    // An entry means the level file was read successfully and its size is part of buffered_bytes_.
    // Pointers handed out to a header stay valid until that entry is erased.
    std::map<LevelKey, TileFileHeader> header_cache_;
    // Value of tick_counter_ at the last use; the smallest one is evicted first.
    std::map<LevelKey, std::uint64_t> use_ticks_;
    // Levels sent to a worker and not yet answered, which keeps a second worker from building the
    // same one.
    std::set<LevelKey> in_progress_;
    // Levels not tried again for this document; requests that need one are rendered directly.
    std::set<LevelKey> failed_levels_;
    std::set<LevelKey> rebuilt_once_;   // levels whose file was bad once and are being built again
    std::set<LevelKey> known_missing_;  // level files looked for and not found since the last report
    std::unordered_set<RenderKey> quick_render_keys_;
    std::uint64_t tick_counter_ = 0;
    std::uint64_t next_worker_id_ = 1;
    std::uint64_t region_seq_ = 0;
    std::uint64_t buffered_bytes_ = 0;
    // Goes up with failed launches, lost workers and full-disk errors, and is reset only when a
    // new document is set.
    std::uint32_t failure_count_ = 0;
    bool unavailable_reported_ = false;
    bool unloadable_reported_ = false;
    bool paused_ = false;
    std::chrono::nanoseconds unpaused_total_{0};
    Clock::time_point unpaused_since_{};
    std::uint64_t turns_ = 0;
};

// ---- The loop.

void Manager::run(render::Receiver<BufferRequest> rx) {
    set_buffer_thread_priority(buffer_thread_settings(*opt_.config));
    if (auto root = buffer_root(*opt_.config)) {
        root_ = *root;
        if (const auto swept = sweep_stale_buffer_dirs(root_); swept != 0)
            log(fmt::format("[buf] dọn {} thư mục đệm sót từ phiên trước\n", swept));
    } else {
        // Not reported yet: set_document turns it into a failure once there is a document to
        // buffer.
        root_error_ = root.error();
    }
    // The quiet spell counts from the end of the last turn, not from when the
    // loop comes round again: the clock may move in between.
    Clock::time_point turn_ended = now();
    if (opt_.after_turn) opt_.after_turn(snapshot());

    for (;;) {
        // Wait for a request: 3 s while paused, else an hour or until a busy
        // worker would count as hung.
        Clock::time_point deadline =
            paused_ ? turn_ended + Clock::duration(k_pause_limit) : now() + Clock::duration(k_idle_wait);
        if (!paused_) {
            for (const auto& w : workers_) {
                if (w.state == WorkerState::idle) continue;
                // A worker that has been busy for 45 s of unpaused time leaves 15 s, so the loop
                // wakes in time to find it hung. While paused this clock does not move, so no such
                // deadline is needed.
                const auto left = k_hung_worker - (unpaused_now() - w.sent_at);
                deadline = std::min(deadline, now() + std::chrono::duration_cast<Clock::duration>(left));
            }
        }
        // Starts as "nothing received", so a deadline that has already passed is handled as a
        // quiet spell without waiting.
        std::expected<BufferRequest, render::RecvError> first = std::unexpected(render::RecvError::empty);
        for (;;) {
            const auto left = deadline - now();
            if (left <= Clock::duration::zero()) break;
            // The cast rounds down, so without the extra millisecond a rest of 0.4 ms would become
            // a wait of 0 and the loop would spin.
            auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
            // Short slices let the loop look at opt_.clock again, which need not advance with the
            // real time that receive_for waits.
            if (opt_.clock_poll.count() > 0) slice = std::min(slice, opt_.clock_poll);
            first = rx.receive_for(slice);
            if (first || first.error() == render::RecvError::closed) break;
        }
        if (!first && first.error() == render::RecvError::closed) break;  // every sender gone
        bool keep_going = true;
        try {
            if (!first) {
                // A quiet spell: a pause never outlasts it.
                if (paused_) interactive(false);
            } else {
                std::vector<BufferRequest> batch;
                batch.push_back(std::move(*first));
                while (auto more = rx.try_receive()) batch.push_back(std::move(*more));
                // Of several page requests with one key, only the last counts.
                std::map<RenderKey, std::size_t> last_of_key;
                // With the same key at positions 0 and 2, only position 2 is handled. Other
                // requests keep their order, so a SetDocument still takes effect before the page
                // requests that follow it.
                for (std::size_t i = 0; i < batch.size(); ++i)
                    if (auto* p = std::get_if<render::buffer::PageImage>(&batch[i])) last_of_key[p->key] = i;
                for (std::size_t i = 0; i < batch.size() && keep_going; ++i) {
                    if (auto* p = std::get_if<render::buffer::PageImage>(&batch[i]); p && last_of_key[p->key] != i)
                        continue;
                    // Caught for each request, so that one that throws does not take the rest of
                    // the batch with it.
                    try {
                        keep_going = handle(batch[i]);
                    } catch (const std::exception& e) {
                        log(fmt::format("[buf] lỗi xử lý yêu cầu: {}\n", e.what()));
                    }
                }
                // Done after the whole batch, so levels reported by workers in it are used at
                // once.
                if (keep_going) serve_pending();
            }
            if (keep_going) {
                check_hung_workers();
                // Before schedule on purpose: a region the tiles can cover is served here, and
                // schedule then sees only what still needs a worker.
                serve_pending_region();
                schedule();
            }
        } catch (const std::exception& e) {
            log(fmt::format("[buf] lỗi: {}\n", e.what()));
        } catch (...) {
            log("[buf] lỗi không rõ\n");
        }
        ++turns_;
        turn_ended = now();
        if (opt_.after_turn) opt_.after_turn(snapshot());
        if (!keep_going) return;
    }
    // Nobody can reach the manager any more: clean up as on a shutdown.
    try {
        // Workers go first, as one still running could write into the folder while it is being
        // deleted.
        stop_workers();
        {
            std::lock_guard g(document_record().mutex);
            document_record().value.reset();
        }
        if (instance_dir_) instance_dir_->remove();
        instance_dir_.reset();
    } catch (...) {
    }
}

// Returns false only for a shutdown, which ends the loop in run. The last branch takes whatever
// type is left, so a new kind of request needs a branch of its own above it.
bool Manager::handle(BufferRequest& request) {
    return std::visit(
        [&](auto& r) -> bool {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, render::buffer::SetDocument>) set_document(r);
            else if constexpr (std::is_same_v<T, render::buffer::PageImage>) page_image(r);
            else if constexpr (std::is_same_v<T, render::buffer::Region>) region(r);
            else if constexpr (std::is_same_v<T, render::buffer::WorkerLine>) worker_line(r.worker, r.line);
            else if constexpr (std::is_same_v<T, render::buffer::WorkerExited>) worker_exit(r.worker);
            else if constexpr (std::is_same_v<T, render::buffer::Interactive>) interactive(r.active);
            else {
                shutdown(r);
                return false;
            }
            return true;
        },
        request);
}

void Manager::set_document(const render::buffer::SetDocument& r) {
    if (!instance_dir_) {
        auto made = root_error_ ? std::expected<BufferInstanceDir, std::string>(std::unexpected(*root_error_))
                                : create_buffer_instance_dir(root_);
        if (!made) {
            // Every request of this document is then rendered directly.
            report_failure(instance_dir_failed_message(made.error()));
            failure_count_ = 99;
            // instance_dir_ stays empty, so the next SetDocument tries to create the folder again.
            return;
        }
        instance_dir_ = std::move(*made);
    }
    const fs::path path(r.path);
    // Setting the same document again keeps its tiles, waiting requests and failure count.
    if (document_ && document_->second == r.signature && same_path(document_->first, path)) return;
    // Must precede the deletion below, because the workers write into the tile folder of the old
    // document.
    stop_workers();
    {
        std::error_code ec;
        for (fs::directory_iterator it(instance_dir_->path(), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            // Only real subfolders go. The .lock file beside them must stay, as other instances
            // judge by it whether this folder is in use.
            if (it->is_directory(ec2) && !it->is_symlink(ec2)) fs::remove_all(it->path(), ec2);
        }
    }
    tile_folder_ = instance_dir_->path() / tile_folder_name(r.signature);
    {
        std::error_code ec;
        fs::create_directories(tile_folder_, ec);
    }
    {
        std::lock_guard g(document_record().mutex);
        // Published before any tile exists; a reader that comes too early finds no level file and
        // gets nothing.
        document_record().value = BufferedDocument{path, tile_folder_};
    }
    document_ = std::pair{path, r.signature};
    document_held_ = r.held;
    document_file_signature_ = render::document_signature(path);
    // Everything from here on is keyed by page or counted per document, so nothing may carry over.
    // Requests still waiting for the old document are dropped unanswered.
    header_cache_.clear();
    use_ticks_.clear();
    in_progress_.clear();
    failed_levels_.clear();
    rebuilt_once_.clear();
    known_missing_.clear();
    quick_render_keys_.clear();
    wanted_pages_.clear();
    pending_requests_.clear();
    render::page_image_width_map().with_lock([](auto& m) { m.clear(); });
    pending_region_.reset();
    region_in_flight_.reset();
    buffered_bytes_ = 0;
    failure_count_ = 0;
    unavailable_reported_ = false;
    unloadable_reported_ = false;
}

// Tries to serve the request at once and otherwise queues it. While it waits, a slide item whose
// page has no level 0 also gets a small direct render, so something shows before the worker is
// done.
void Manager::page_image(const render::buffer::PageImage& r) {
    if (!document_ || failure_count_ >= k_give_up_failures) {
        direct(r.page, r.width, r.height, r.key, r.generation);
        return;
    }
    if (std::find(wanted_pages_.begin(), wanted_pages_.end(), r.page) == wanted_pages_.end())
        wanted_pages_.push_back(r.page);
    // Forgets the width recorded for an earlier image under this key, so that a preview for this
    // request can be recorded.
    render::page_image_width_map().with_lock([&](auto& m) { m.erase(r.key); });
    PendingPageRequest p{r.key, r.generation, r.page, r.width, r.height, false};
    if (serve(p)) return;
    // serve has just looked for the level files, so peek_header is up to date here. The insert
    // succeeds once per key until that key is served in full, which keeps repeated requests from
    // starting more quick renders.
    if (is_slide_item_key(r.key) && r.width != 0 && !peek_header(r.page, 0) && quick_render_keys_.insert(r.key).second) {
        render::add_preview_key(r.key);
        const auto q = quick_render_size(r.width, r.height);
        direct(r.page, q.width, q.height, r.key, r.generation);
    }
    // A newer request replaces a waiting one with the same key, so each key waits at most once.
    std::erase_if(pending_requests_, [&](const PendingPageRequest& x) { return x.key == r.key; });
    pending_requests_.push_back(p);
}

void Manager::region(const render::buffer::Region& r) {
    if (!document_) return;
    if (stale(r.key)) return;
    pending_region_ = r;
}

void Manager::interactive(bool active) {
    // A repeated call must change nothing: pausing twice would add the same stretch to
    // unpaused_total_ again.
    if (active == paused_) return;
    // Closes the running stretch on a pause and opens a new one on resume, before paused_ changes
    // what unpaused_now returns.
    if (active) unpaused_total_ += now() - unpaused_since_;
    else unpaused_since_ = now();
    paused_ = active;
    for (auto& w : workers_) {
        if (active) {
            w.process.suspend();
            w.suspended = true;
        } else if (w.suspended) {
            w.process.resume();
            w.suspended = false;
        }
    }
}

// The acknowledgement comes last: stop_page_buffer waits for it, and by then the workers are
// stopped and removal of the folder has been attempted.
void Manager::shutdown(const render::buffer::Shutdown& r) {
    stop_workers();
    {
        std::lock_guard g(document_record().mutex);
        document_record().value.reset();
    }
    if (auto dir = std::move(instance_dir_)) {
        // Moving out of an optional leaves it holding an emptied object, so it is reset
        // explicitly.
        instance_dir_.reset();
        dir->remove();
    }
    drop_state();
    (void)r.ack.send(std::monostate{});
}

void Manager::drop_state() {
    header_cache_.clear();
    pending_requests_.clear();
    pending_region_.reset();
    region_in_flight_.reset();
    document_.reset();
    document_held_.reset();
}

// ---- Workers.

void Manager::report_failure(const std::string& message) {
    log(fmt::format("[buf] {}\n", message));
    // Every failure is logged, but the event goes out only once per document; set_document clears
    // the flag.
    if (!unavailable_reported_) {
        unavailable_reported_ = true;
        deliver(render::event::BufferUnavailable{message, std::nullopt});
    }
}

void Manager::report_unloadable_page(std::uint32_t page, const std::string& message) {
    log(fmt::format("[buf] {}\n", message));
    if (!unloadable_reported_) {
        unloadable_reported_ = true;
        deliver(render::event::BufferUnavailable{message, page});
    }
}

// Starts a worker for the current document and returns its place in workers_, which holds only
// until that vector changes. document_ must be set.
std::optional<std::size_t> Manager::launch_worker() {
    fs::path exe = opt_.executable;
    if (exe.empty()) exe = platform::executable_path();
    // Neither a path of our own nor a configured one: there is no program to start.
    if (exe.empty() && !opt_.config->get("QM_BUF_EXE")) {
        ++failure_count_;
        return std::nullopt;
    }
    if (render::document_signature(document_->first) != document_file_signature_) {
        // Counted as a failure that no retry mends: the buffer is given up for this document.
        failure_count_ = k_give_up_failures;
        report_failure(k_document_changed);
        return std::nullopt;
    }
    WorkerLaunch launch;
    launch.program = buffer_worker_program(*opt_.config, exe);
    launch.pdf = document_->first;
    launch.folder = tile_folder_;
    launch.priority = buffer_worker_priority(*opt_.config);
    launch.id = next_worker_id_;
    if (!exe.empty()) launch.exec_helper = platform::find_exec_helper(exe);
    WorkerEvents events;
    // Captures a copy of the sender instead of this, so a callback only posts a message and the
    // manager's thread does the work.
    events.line = [tx = self_sender_](std::uint64_t id, std::string line) {
        (void)tx.send(render::buffer::WorkerLine{id, std::move(line)});
    };
    events.ended = [tx = self_sender_](std::uint64_t id) { (void)tx.send(render::buffer::WorkerExited{id}); };
    auto started = BufferWorkerProcess::start(launch, std::move(events));
    if (!started) {
        log(fmt::format("[buf] spawn con lỗi: {}\n", started.error()));
        ++failure_count_;
        return std::nullopt;
    }
    // Numbers are not reused after a successful start, so a late message from a worker already
    // removed matches no entry and is ignored.
    ++next_worker_id_;
    BufferWorker w;
    // Read before the next line moves the process out of started.
    w.id = started->id();
    w.process = std::move(*started);
    workers_.push_back(std::move(w));
    return workers_.size() - 1;
}

// Sends a build when level is given, otherwise the waiting region. False means nothing was sent or
// the worker was lost, and in the latter case workers_ has changed and index no longer holds.
bool Manager::dispatch(std::size_t index, std::optional<LevelKey> level) {
    auto& w = workers_[index];
    BufferWorkerCommand command;
    if (level) {
        // Recorded before sending, so that if the send fails, worker_exit finds the level and
        // marks it failed.
        in_progress_.insert(*level);
        command = BuildCommand{level->first, level->second};
        w.state = WorkerState::building;
        w.page = level->first;
        w.level = level->second;
        w.region_seq = 0;
    } else {
        if (!pending_region_) return false;
        auto r = std::move(*pending_region_);
        pending_region_.reset();
        // The number goes to the worker, names the file the pixels are read from and comes back in
        // the answer.
        const std::uint64_t s = ++region_seq_;
        command = RegionCommand{s, r.page, r.x0, r.y0, r.x1, r.y1, r.width, r.height};
        w.state = WorkerState::region;
        w.page = r.page;
        w.region_seq = s;
        region_in_flight_ = std::pair{s, std::move(r)};
    }
    w.sent_at = unpaused_now();
    if (w.has_stdin && w.process.send(command)) return true;
    w.has_stdin = false;
    // This erases the entry that w refers to, so w must not be touched afterwards.
    worker_exit(w.id);
    return false;
}

void Manager::send_page_direct(std::uint32_t page) {
    std::vector<PendingPageRequest> taken;
    std::erase_if(pending_requests_, [&](const PendingPageRequest& r) {
        if (r.page != page) return false;
        taken.push_back(r);
        return true;
    });
    for (const auto& r : taken) direct(r);
}

// Gives up one level for this document. All waiting requests for the page are then drawn directly,
// also those that wanted its other level.
void Manager::fail_level(LevelKey key) {
    in_progress_.erase(key);
    failed_levels_.insert(key);
    send_page_direct(key.first);
}

void Manager::worker_line(std::uint64_t id, const std::string& line) {
    auto it = std::find_if(workers_.begin(), workers_.end(), [&](const BufferWorker& w) { return w.id == id; });
    if (it == workers_.end()) return;
    const WorkerState previous = it->state;
    // Any line counts as the answer to the command in hand, so the worker is free again whatever
    // the line says.
    it->state = WorkerState::idle;
    const auto words = split_words(line);
    // "OK 4 1 120000 30 80 5 12" reads as page 4, level 1, 120000 bytes, 30 ms of drawing, 80 ms
    // of encoding, and 5 of 12 tiles lossy.
    if (words.size() == 8 && words[0] == "OK") {
        const auto page = parse_or_zero<std::uint32_t>(words[1]);
        const auto level = parse_or_zero<std::uint8_t>(words[2]);
        log(fmt::format("[buf] dựng trang {} bậc {}: {} B, vẽ {} ms, mã hoá {} ms, {}/{} tile lossy\n", page, level,
                        words[3], words[4], words[5], words[6], words[7]));
        const LevelKey key{page, level};
        in_progress_.erase(key);
        known_missing_.erase(key);
        // Counted before making room, so the new file is included in the total. Its own page is
        // spared, or the level just built could be the first to go.
        buffered_bytes_ += parse_or_zero<std::uint64_t>(words[3]);
        enforce_capacity(page);
        if (auto header = read_tile_file_header(tile_folder_ / tile_file_name(page, level))) {
            header_cache_[key] = std::move(*header);
            // A new file counts as used now, so one never viewed can still be evicted.
            use_ticks_[key] = ++tick_counter_;
        } else {
            // Counted by the reply but unreadable: it holds nothing usable.
            buffered_bytes_ -= std::min(buffered_bytes_, parse_or_zero<std::uint64_t>(words[3]));
            bad_level_file(key, (tile_folder_ / tile_file_name(page, level)).string());
        }
        return;
    }
    if (words.size() >= 3 && words[0] == "ERR") {
        const auto page = parse_or_zero<std::uint32_t>(words[1]);
        const auto level = parse_or_zero<std::uint8_t>(words[2]);
        // A full disk fails every page alike: count it, so the buffer is given
        // up instead of every page being drawn twice.
        if (line.find(disk_message("")) != std::string::npos) ++failure_count_;
        if (line.find(k_page_not_loaded) != std::string::npos)
            report_unloadable_page(page, level_failed_message(page, line));
        else
            report_failure(level_failed_message(page, line));
        // Whatever the cause, the level is not built again and the page's requests are drawn
        // directly.
        fail_level({page, level});
        return;
    }
    // The earlier state is checked because the worker was set to idle above; an answer from one
    // that was not rendering a region goes to the failure branch below.
    if (words.size() == 3 && words[0] == "RG" && words[2] == "ok" && previous == WorkerState::region) {
        auto flight = std::move(region_in_flight_);
        region_in_flight_.reset();
        if (!flight || std::to_string(flight->first) != words[1]) return;
        const fs::path file = tile_folder_ / region_file_name(flight->first);
        auto bytes = read_whole(file);
        std::error_code ec;
        // The file is needed once and is not part of buffered_bytes_, so it is removed whether or
        // not it could be read.
        fs::remove(file, ec);
        if (!bytes) return;
        const auto& r = flight->second;
        auto parsed = parse_region_file(*bytes, r.width, r.height);
        if (!parsed) {
            report_failure(region_failed_message(line));
            return;
        }
        // Checked only now, so that the file is cleaned up even if nobody wants the region any
        // more.
        if (stale(r.key)) return;
        log(fmt::format("[buf] vùng trang {} render lại từ PDF {}x{}\n", r.page, parsed->width, parsed->height));
        render::event::RegionImage e;
        // Copied, as the parsed pixels are only a view into bytes.
        e.pixels.assign(parsed->pixels.begin(), parsed->pixels.end());
        e.key = r.key;
        e.generation = r.generation;
        e.x0 = static_cast<float>(r.x0);
        e.y0 = static_cast<float>(r.y0);
        e.x1 = static_cast<float>(r.x1);
        e.y1 = static_cast<float>(r.y1);
        e.page = r.page;
        e.width = parsed->width;
        e.height = parsed->height;
        // Marks pixels drawn afresh from the document; serve_pending_region sends 0 for those
        // scaled from tiles.
        e.from_pdf = 1;
        deliver(std::move(e));
        return;
    }
    if (!words.empty() && words[0] == "RG") {
        region_in_flight_.reset();
        report_failure(region_failed_message(line));
    }
}

// Reached from an exit message, a failed send or the hang check. The first call removes the
// worker, so a second one for the same id finds nothing and the loss is counted once.
void Manager::worker_exit(std::uint64_t id) {
    auto it = std::find_if(workers_.begin(), workers_.end(), [&](const BufferWorker& w) { return w.id == id; });
    if (it == workers_.end()) return;
    // Moved out before the erase, so that the process can still be stopped.
    BufferWorker w = std::move(*it);
    workers_.erase(it);
    w.process.stop();
    if (w.state == WorkerState::building) fail_level({w.page, w.level});
    else if (w.state == WorkerState::region) region_in_flight_.reset();
    ++failure_count_;
    report_failure(k_worker_stopped);
}

void Manager::check_hung_workers() {
    if (paused_) return;
    std::vector<std::uint64_t> hung;
    // The ids are collected first because worker_exit erases from the vector being walked.
    for (const auto& w : workers_)
        if (w.state != WorkerState::idle && unpaused_now() - w.sent_at >= k_hung_worker) hung.push_back(w.id);
    for (auto id : hung) {
        log(fmt::format("[buf] tiến trình dựng đệm không trả lời sau {} s\n", k_hung_worker.count()));
        worker_exit(id);
    }
}

void Manager::stop_workers() {
    // The list is emptied before stopping, so exit messages from these workers find no entry and
    // an intended stop is not counted as a failure.
    auto workers = std::move(workers_);
    workers_.clear();
    for (auto& w : workers) w.process.stop();
}

// ---- Tiles.

const TileFileHeader* Manager::cached_tile_header(std::uint32_t page, std::uint8_t level) {
    const LevelKey key{page, level};
    auto it = header_cache_.find(key);
    if (it == header_cache_.end()) {
        // Files appear only when a worker reports them, so a miss stays a miss
        // until then: thousands of waiting requests do not probe the disk each turn.
        if (tile_folder_.empty() || known_missing_.contains(key)) return nullptr;
        auto header = read_tile_file_header(tile_folder_ / tile_file_name(page, level));
        if (!header) {
            // Remembered until a worker reports this level as built or another document is set.
            known_missing_.insert(key);
            return nullptr;
        }
        buffered_bytes_ += header->file_size;
        it = header_cache_.emplace(key, std::move(*header)).first;
    }
    // Every lookup here counts as a use, which keeps levels that are being viewed from being
    // evicted.
    use_ticks_[key] = ++tick_counter_;
    return &it->second;
}

void Manager::drop_header(LevelKey key, bool delete_file) {
    auto it = header_cache_.find(key);
    if (it == header_cache_.end()) return;
    // Limited to the current total, so the unsigned count stops at 0 instead of wrapping.
    buffered_bytes_ -= std::min(buffered_bytes_, it->second.file_size);
    if (delete_file) {
        std::error_code ec;
        fs::remove(it->second.path, ec);
    }
    header_cache_.erase(it);
    use_ticks_.erase(key);
}

void Manager::bad_level_file(LevelKey key, const std::string& path) {
    // Built again once; a second bad file fails the level for this document.
    drop_header(key, true);
    // The level is now neither cached nor failed, so schedule may build it again for requests that
    // still need it.
    if (rebuilt_once_.insert(key).second) return;
    report_failure(level_failed_message(key.first, path));
    fail_level(key);
}

// True means the request is finished, either answered in full or stale; false keeps it waiting. A
// preview also returns false, as the wider level is still to come.
bool Manager::serve(PendingPageRequest& r) {
    if (stale(r.key)) return true;
    const TileFileHeader* h0 = cached_tile_header(r.page, 0);
    const TileFileHeader* h1 = cached_tile_header(r.page, 1);
    std::uint8_t level = 0;
    bool preview = false;
    if (h0 && h1) {
        // With level 0 at 1000 pixels, a request for 800 uses level 0 and one for 1500 uses level
        // 1, even if level 1 is narrower than asked.
        level = h0->width >= r.width ? 0 : 1;
    } else if (h0) {
        if (h0->width < r.width) {
            if (r.preview_sent) return false;
            // Only level 0 exists and it is too narrow: send it once as it is and go on waiting
            // for level 1.
            preview = true;
        }
    } else if (h1) {
        level = 1;
    } else {
        return false;
    }
    const TileFileHeader* h = cached_tile_header(r.page, level);
    if (!h) return false;
    const auto started = now();
    // A copy, because bad_level_file erases the cache entry h points to while the path is still
    // needed.
    const TileFileHeader header = *h;
    auto bytes = read_whole(header.path);
    if (!bytes) {
        bad_level_file({r.page, level}, header.path.string());
        return false;
    }
    // A preview keeps the level's own size; a final image is bounded by serve_box.
    const QuickSize box = preview ? QuickSize{header.width, header.height}
                                  : serve_box(header.width, header.height, r.width, r.height);
    auto image = compose_page_to_fit(header, *bytes, box.width, box.height);
    if (!image) {
        bad_level_file({r.page, level}, header.path.string());
        return false;
    }
    log(fmt::format("[buf] trang {} bậc {} -> {}x{} {}trong {} ms\n", r.page, level, image->width, image->height,
                    preview ? "(xem trước) " : "", ms_since(started)));
    render::event::PageImage e;
    e.image = std::move(*image);
    e.key = r.key;
    e.generation = r.generation;
    e.page = r.page;
    e.requested_width = r.width;
    render::page_image_width_map().with_lock([&](auto& m) {
        // A preview records width 1, and only if the key has no entry, so it cannot lower the
        // width of a full image. The event goes out under the same lock, which keeps the recorded
        // width and the delivery in step for other threads using the map.
        if (preview) m.try_emplace(r.key, 1u);
        else m[r.key] = r.width;
        deliver(std::move(e));
    });
    if (preview) {
        r.preview_sent = true;
        return false;
    }
    // Lets a later request under this key start a quick render again.
    quick_render_keys_.erase(r.key);
    return true;
}

void Manager::serve_pending() {
    // Serving can fail a level, which hands that page's requests on; walk a copy.
    auto pending = std::move(pending_requests_);
    pending_requests_.clear();
    for (auto& r : pending)
        if (!serve(r)) pending_requests_.push_back(r);
    // A level may have failed while a request for it was in the copy, out of reach of
    // send_page_direct; it is picked up here.
    hand_stranded_requests();
}

void Manager::hand_stranded_requests() {
    // A request whose missing level failed would wait for ever: render it directly.
    std::vector<PendingPageRequest> taken;
    std::erase_if(pending_requests_, [&](const PendingPageRequest& r) {
        // Left in place: serve drops stale requests.
        if (stale(r.key)) return false;
        const TileFileHeader* h0 = peek_header(r.page, 0);
        // Level 0 is needed while it is missing. Once it is there but too narrow, level 1 is
        // needed, and if that exists too the request can be served.
        std::uint8_t need = 0;
        if (h0) {
            if (h0->width >= r.width || peek_header(r.page, 1)) return false;
            need = 1;
        }
        if (!failed_levels_.contains({r.page, need})) return false;
        taken.push_back(r);
        return true;
    });
    for (const auto& r : taken) direct(r);
}

void Manager::serve_pending_region() {
    if (!pending_region_) return;
    // Taken out first and put back on the paths where it has to go on waiting.
    auto r = std::move(*pending_region_);
    pending_region_.reset();
    if (stale(r.key)) return;
    (void)cached_tile_header(r.page, 0);
    // Both levels are looked up here, as classify_pending_region only peeks at the cache and would
    // not find a file that has not been read yet.
    const TileFileHeader* h1 = cached_tile_header(r.page, 1);
    if (!h1) {
        pending_region_ = std::move(r);
        return;
    }
    const double dx = std::max(r.x1 - r.x0, 1e-9);
    // Enlarging the tiles by up to 1.5 is accepted. With level 1 at 1875 pixels, a quarter of the
    // page covers about 469: asking for 600 gives 1.28 and uses the tiles, asking for 800 gives
    // 1.71 and is left for a worker.
    if (static_cast<double>(r.width) / (dx * h1->width) > 1.5) {
        pending_region_ = std::move(r);
        return;
    }
    const auto started = now();
    const TileFileHeader header = *h1;
    auto bytes = read_whole(header.path);
    if (!bytes) return;
    auto pixels = compose_region_from_tiles(header, *bytes, r.x0, r.y0, r.x1, r.y1, r.width, r.height);
    if (!pixels) return;
    log(fmt::format("[buf] vùng trang {} từ tile {}x{} trong {} ms\n", r.page, r.width, r.height, ms_since(started)));
    render::event::RegionImage e;
    e.pixels = std::move(*pixels);
    e.key = r.key;
    e.generation = r.generation;
    e.x0 = static_cast<float>(r.x0);
    e.y0 = static_cast<float>(r.y0);
    e.x1 = static_cast<float>(r.x1);
    e.y1 = static_cast<float>(r.y1);
    e.page = r.page;
    e.width = r.width;
    e.height = r.height;
    e.from_pdf = 0;
    deliver(std::move(e));
}

// pending_region_ must be set. Only cached headers are consulted, so the answer follows from the
// last lookups.
RegionNeed Manager::classify_pending_region() const {
    const auto& r = *pending_region_;
    std::optional<std::uint32_t> w0, w1;
    if (auto* h = peek_header(r.page, 0)) w0 = h->width;
    if (auto* h = peek_header(r.page, 1)) w1 = h->width;
    return classify_region(w0, w1, r.x0, r.x1, r.width);
}

// Sends every waiting request to the render thread and drops the waiting region. The failure is
// reported only if some request was actually waiting.
void Manager::give_up() {
    auto taken = std::move(pending_requests_);
    pending_requests_.clear();
    if (!taken.empty()) report_failure(k_cannot_run_workers);
    for (const auto& r : taken) direct(r);
    pending_region_.reset();
}

// Each pass hands one job to one idle worker, and the loop goes on until there is no job, no
// worker or too many failures. A region render comes first, then levels that requests wait for,
// then level 1 built ahead.
void Manager::schedule() {
    for (;;) {
        if (failure_count_ >= k_give_up_failures) {
            give_up();
            return;
        }
        hand_stranded_requests();
        std::optional<LevelKey> job;
        bool region_job = false;
        // Only one region is rendered at a time. While one is under way, the next stays in
        // pending_region_ and this pass looks for a level to build.
        if (pending_region_ && !stale(pending_region_->key) &&
            classify_pending_region() == RegionNeed::region_render && !region_in_flight_) {
            region_job = true;
        }
        if (!region_job) {
            std::vector<LevelKey> jobs;
            for (const auto& r : pending_requests_) {
                if (stale(r.key)) continue;
                const TileFileHeader* h0 = peek_header(r.page, 0);
                // Level 0 is built first even for a request wider than it, since it can be shown
                // as a preview while level 1 follows.
                if (!h0) jobs.push_back({r.page, 0});
                else if (h0->width < r.width) jobs.push_back({r.page, 1});
            }
            if (pending_region_) {
                const auto need = classify_pending_region();
                if (need == RegionNeed::level0) jobs.push_back({pending_region_->page, 0});
                else if (need == RegionNeed::level1) jobs.push_back({pending_region_->page, 1});
            }
            // A level is worth starting only if it is not being built, has not failed and is not
            // cached already.
            const auto free = [&](const LevelKey& k) {
                return !in_progress_.contains(k) && !failed_levels_.contains(k) && !header_cache_.contains(k);
            };
            // Requests come in their waiting order, with the level for a region behind them.
            for (const auto& k : jobs)
                if (free(k)) {
                    job = k;
                    break;
                }
            if (!job) {
                const bool busy = std::any_of(workers_.begin(), workers_.end(),
                                              [](const BufferWorker& w) { return w.state != WorkerState::idle; });
                // Building ahead stops at the cap, so it never evicts what it just built.
                if (busy || header_cache_.empty() || buffered_bytes_ >= buffer_capacity_bytes(*opt_.config)) return;
                // Only pages that already have level 0 qualify, so building ahead adds the sharper
                // level to pages that were asked for.
                for (auto page : wanted_pages_)
                    if (header_cache_.contains({page, 0}) && free({page, 1})) {
                        job = LevelKey{page, 1};
                        break;
                    }
                if (!job) return;
            }
        }
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < workers_.size(); ++i)
            if (workers_[i].state == WorkerState::idle && workers_[i].has_stdin) {
                index = i;
                break;
            }
        if (!index) {
            // At most two workers exist at once, and another is started only when no idle one can
            // take the job.
            if (workers_.size() <= 1 && failure_count_ <= 2 && document_) index = launch_worker();
            if (!index) {
                // A failed launch may have reached the give-up count.
                if (failure_count_ >= k_give_up_failures) give_up();
                return;
            }
        }
        // After a failed send the rest waits for the next turn, as the worker list has changed.
        if (!dispatch(*index, region_job ? std::nullopt : job)) return;
    }
}

// Deletes the least recently used levels of other pages until the total fits. With a cap of 100
// MB, 130 MB in use and oldest files of 20 and 15 MB, both go and 95 MB remain.
void Manager::enforce_capacity(std::uint32_t spared_page) {
    const std::uint64_t cap = buffer_capacity_bytes(*opt_.config);
    while (buffered_bytes_ > cap) {
        std::optional<LevelKey> oldest;
        std::uint64_t oldest_tick = 0;
        for (const auto& [key, tick] : use_ticks_) {
            // Levels without a cached header are passed over: drop_header could not free anything
            // for them and the loop would not end.
            if (key.first == spared_page || !header_cache_.contains(key)) continue;
            if (!oldest || tick < oldest_tick) {
                oldest = key;
                oldest_tick = tick;
            }
        }
        // Nothing but the spared page is left, so the total may stay above the cap.
        if (!oldest) return;
        drop_header(*oldest, true);
    }
}

ManagerSnapshot Manager::snapshot() const {
    ManagerSnapshot s;
    s.paused = paused_;
    s.document_set = document_.has_value();
    s.workers = workers_.size();
    for (const auto& w : workers_) {
        if (w.state != WorkerState::idle) ++s.busy_workers;
        s.worker_pids.push_back(w.process.pid());
    }
    s.failure_count = failure_count_;
    s.buffered_bytes = buffered_bytes_;
    s.pending_requests = pending_requests_.size();
    s.in_progress = in_progress_.size();
    s.failed_levels = failed_levels_.size();
    s.cached_headers = header_cache_.size();
    s.region_waiting = pending_region_.has_value();
    s.region_in_flight = region_in_flight_.has_value();
    s.turns = turns_;
    return s;
}

std::shared_ptr<const platform::Config> process_config() {
    // The configuration belongs to the process, so the deleter does nothing; process_clock does
    // the same for the clock.
    return std::shared_ptr<const platform::Config>(&platform::config(), [](const platform::Config*) {});
}
std::shared_ptr<const platform::Clock> process_clock() {
    return std::shared_ptr<const platform::Clock>(&platform::steady_clock(), [](const platform::Clock*) {});
}

}  // namespace

// ---- Entry points.

std::optional<Sender<BufferRequest>> start_page_buffer_with(PageBufferOptions options, render::EventCallback events,
                                                            Sender<RenderRequest> requests) {
    if (!options.config) options.config = process_config();
    if (!options.clock) options.clock = process_clock();
    if (!options.log) options.log = render::stderr_log_sink();
    auto [tx, rx] = render::make_channel<BufferRequest>();
    // The thread keeps its own reference, so the manager lives until run returns, even if the
    // thread has been detached.
    auto manager = std::make_shared<Manager>(std::move(options), std::move(events), std::move(requests), tx);
    std::shared_ptr<std::thread> thread;
    try {
        thread = std::make_shared<std::thread>([manager, rx = std::move(rx)]() mutable {
            platform::set_thread_name("buf-mgr");
            manager->run(std::move(rx));
        });
    } catch (const std::system_error&) {
        (void)platform::write_all(2, "spawn buf thread\n");
        std::abort();
    }
    std::shared_ptr<std::thread> earlier;
    {
        auto& slot = sender_slot();
        std::lock_guard g(slot.mutex);
        slot.sender = tx;
        // Sender and thread are swapped under one lock, so stop_page_buffer cannot pick up a mixed
        // pair.
        earlier = std::exchange(slot.thread, thread);
    }
    // An earlier manager ends once its last sender is gone; nobody waits for it.
    if (earlier && earlier->joinable()) earlier->detach();
    return tx;
}

std::optional<Sender<BufferRequest>> start_page_buffer(render::EventCallback events, Sender<RenderRequest> requests) {
    return start_page_buffer_with({}, std::move(events), std::move(requests));
}

void stop_page_buffer() {
    std::optional<Sender<BufferRequest>> sender;
    std::shared_ptr<std::thread> thread;
    {
        auto& slot = sender_slot();
        std::lock_guard g(slot.mutex);
        // Emptied before the shutdown is sent: from now on page_buffer_sender gives nothing and a
        // second stop returns early.
        sender = std::exchange(slot.sender, std::nullopt);
        thread = std::exchange(slot.thread, nullptr);
    }
    if (!sender) return;
    auto [ack_tx, ack_rx] = render::make_channel<std::monostate>();
    const bool sent = sender->send(render::buffer::Shutdown{std::move(ack_tx)});
    sender.reset();
    // A send that fails means the receiving end is already gone, so there is no acknowledgement to
    // wait for.
    bool done = !sent;
    if (sent) done = ack_rx.receive_for(k_stop_wait).has_value();
    if (!thread || !thread->joinable()) return;
    // A thread cannot join itself, so a call made from the manager's own thread detaches instead.
    if (done && thread->get_id() != std::this_thread::get_id()) thread->join();
    else thread->detach();  // it finishes its clean-up on its own
}

void set_page_buffer_interactive(bool active) {
    auto& slot = sender_slot();
    std::lock_guard g(slot.mutex);
    if (slot.sender) (void)slot.sender->send(render::buffer::Interactive{active});
}

std::optional<Sender<BufferRequest>> page_buffer_sender() {
    auto& slot = sender_slot();
    std::lock_guard g(slot.mutex);
    return slot.sender;
}

std::optional<BufferedDocument> buffered_document() {
    std::lock_guard g(document_record().mutex);
    return document_record().value;
}

// Reads the level 1 file without asking the manager, so it can be called from any thread and does
// not count as a use of that level for eviction. Every failure gives nullopt.
std::optional<std::vector<std::uint8_t>> read_buffered_page_region(const std::string& pdf, std::uint32_t page,
                                                                   double x0, double y0, double x1, double y1,
                                                                   std::uint32_t width, std::uint32_t height) {
    fs::path folder;
    {
        std::lock_guard g(document_record().mutex);
        const auto& doc = document_record().value;
        if (!doc || !same_path(doc->pdf, fs::path(pdf))) return std::nullopt;
        // The folder is copied so that the slow file work runs without the lock. If the file is
        // deleted in the meantime, reading it fails and the caller gets nullopt.
        folder = doc->tile_folder;
    }
    auto header = read_tile_file_header(folder / tile_file_name(page, 1));
    if (!header) return std::nullopt;
    // Stricter than classify_region, as no enlargement is allowed: half a page of a level 2000
    // pixels wide serves widths up to 1000.
    if (static_cast<double>(width) > header->width * std::max(x1 - x0, 1e-9)) return std::nullopt;
    auto bytes = read_whole(header->path);
    if (!bytes) return std::nullopt;
    auto pixels = compose_region_from_tiles(*header, *bytes, x0, y0, x1, y1, width, height);
    if (pixels) region_reads().fetch_add(1);
    return pixels;
}

std::uint64_t buffered_region_reads() { return region_reads().load(); }

// ---- Rules.

QuickSize quick_render_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t w = std::min(width, k_quick_width);
    if (width == 0) return {0, 0};
    // The division rounds down, so one row is added to leave room for the lost fraction: 2000 x
    // 3000 becomes 1024 x 1537. The product is formed in 64 bits.
    const std::uint64_t h = static_cast<std::uint64_t>(height) * w / width + 1;
    return {w, static_cast<std::uint32_t>(std::min<std::uint64_t>(h, 0xFFFFFFFFu))};
}

// Allows enlarging a level by up to 1.5 but never beyond the request: a level 1000 wide gives 1500
// for a request of 4000, and 800 for a request of 800.
QuickSize serve_box(std::uint32_t level_w, std::uint32_t level_h, std::uint32_t width, std::uint32_t height) {
    return {std::min(saturate_u32(1.5 * level_w), width), std::min(saturate_u32(1.5 * level_h), height)};
}

// Reads whole megabytes, with an optional plus sign: "+512" gives 536870912 bytes. Anything
// malformed falls back to 1024 MB, while "0" is accepted and leaves no room for building ahead.
std::uint64_t buffer_capacity_bytes(const platform::Config& cfg) {
    constexpr std::uint64_t fallback = 1024ull * 1048576ull;
    auto v = cfg.get("QM_BUF_CAP_MB");
    if (!v) return fallback;
    std::string_view s = *v;
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return fallback;
    std::uint64_t mb = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return fallback;
        if (mb > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return fallback;
        mb = mb * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // A product past 64 bits is refused rather than wrapped.
    if (mb > std::numeric_limits<std::uint64_t>::max() / 1048576ull) return fallback;
    return mb * 1048576ull;
}

// Decides what a region needs next from the widths of the cached levels: scale the tiles, build a
// level, or have a worker render just this region.
RegionNeed classify_region(std::optional<std::uint32_t> w0, std::optional<std::uint32_t> w1, double x0, double x1,
                           std::uint32_t width) {
    // An empty or reversed span becomes a tiny positive one, which avoids dividing by zero and
    // leads to a very large ratio.
    const double dx = std::max(x1 - x0, 1e-9);
    if (w1) return static_cast<double>(width) / (dx * *w1) > 1.5 ? RegionNeed::region_render : RegionNeed::tiles;
    if (w0) {
        // Level 1 does not exist yet, so its width is estimated as 15/8 of level 0, the inverse of
        // the factor in level_scale: 1000 gives 1875. If even that would be stretched more than
        // 1.5 times, building it would not help this region.
        return static_cast<double>(width) / (dx * *w0 * 15.0 / 8.0) > 1.5 ? RegionNeed::region_render
                                                                           : RegionNeed::level1;
    }
    return RegionNeed::level0;
}

bool is_slide_item_key(RenderKey key) { return render::key_high(key) < render::kViewerRegionKeyHigh; }

std::string instance_dir_failed_message(const std::string& error) {
    return fmt::format("không tạo được thư mục đệm phiên: {}", error);
}
std::string level_failed_message(std::uint32_t page, const std::string& detail) {
    // Pages count from 0 inside and from 1 in the message; the sum is done in 64 bits so the
    // highest page number does not wrap to 0.
    return fmt::format("không dựng được đệm ảnh trang {} ({}); dùng dựng trực tiếp", std::uint64_t{page} + 1, detail);
}
std::string region_failed_message(const std::string& line) {
    return fmt::format("vùng phóng to không dựng được ({})", line);
}

}  // namespace qm::buf
