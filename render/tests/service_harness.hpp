/*
 * Runs a render service inside a test and keeps what it sends, so that a test can act as the
 * window and as the thumbnail workers. A test fills in the public fields of ServiceHarness, calls
 * start(), and sends requests. Events and log lines then reach Recorder through two callbacks, and
 * the test blocks on its condition variable until the wanted one is there. FakePool takes the
 * place of the worker processes: it notes how it was started and passes on the answers the test
 * gives it. Fields changed after start() are not handed to the running service.
 */
#pragma once
// A rendering service with recording callback and log, fixture PDFs on disk,
// a private cache folder, a manual clock and an optional fake thumbnail pool.
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/render/service.hpp"
#include "qm/render/signature.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qm::render::testing {

// Waits are only a guard against a hang; no test depends on how long anything takes.
inline constexpr auto kHangGuard = std::chrono::seconds(60);

// Collects events and log lines in order of arrival under one mutex. The readers return copies, so
// a test can look at them while the service goes on adding more. Both callbacks hold a pointer to
// this object, so it must outlive the service that calls them.
class Recorder {
public:
    // The lock is released before the notify, so a woken waiter does not run straight into a held
    // mutex.
    EventCallback callback() {
        return [this](RenderEvent e) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back(std::move(e));
            }
            cv_.notify_all();
        };
    }
    LogSink log_sink() {
        return [this](std::string_view line) {
            {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(line);
            }
            cv_.notify_all();
        };
    }

    // pred(events, lines) runs under the recorder's lock: it must not call the recorder.
    template <class Pred>
    bool wait(Pred pred) {
        // The predicate is tested before sleeping, so something recorded before the call still
        // counts. When the guard runs out, the result is the predicate's last value.
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kHangGuard, [&] { return pred(events_, lines_); });
    }

    // Copies the events of one kind in order of arrival, so at(0) is the first one recorded.
    template <class T>
    std::vector<T> all() {
        std::lock_guard lock(mutex_);
        std::vector<T> out;
        for (const auto& e : events_)
            if (auto* t = std::get_if<T>(&e)) out.push_back(*t);
        return out;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Compares the whole line, including a line break at its end if the log wrote one. It does not
    // wait; wait_line does.
    bool has_line(const std::string& line) {
        auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Counts in a copy taken by lines(), so the mutex is not held during the search.
    std::size_t count_lines_starting(std::string_view prefix) {
        auto l = lines();
        return static_cast<std::size_t>(
            std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.starts_with(prefix); }));
    }

    // Waits for the n-th event of kind T (1-based).
    template <class T>
    bool wait_count(std::size_t n) {
        // Counts from the recorder's creation, not from this call: to wait for one more event,
        // pass the present count plus one.
        return wait([&](const std::vector<RenderEvent>& events, const auto&) {
            return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const RenderEvent& e) {
                       return std::holds_alternative<T>(e);
                   })) >= n;
        });
    }
    bool wait_line(const std::string& line) {
        return wait([&](const auto&, const std::vector<std::string>& lines) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    // The default generation, all bits set, means that an image of any generation will do.
    bool wait_page_image(RenderKey key, std::uint64_t generation = ~0ull) {
        return wait([&](const std::vector<RenderEvent>& events, const auto&) {
            return std::any_of(events.begin(), events.end(), [&](const RenderEvent& e) {
                auto* p = std::get_if<event::PageImage>(&e);
                return p && p->key == key && (generation == ~0ull || p->generation == generation);
            });
        });
    }
    // Returns the images sent for one key in order of arrival. A key used for several requests
    // gives several entries.
    std::vector<event::PageImage> page_images_for(RenderKey key) {
        std::vector<event::PageImage> out;
        for (auto& p : all<event::PageImage>())
            if (p.key == key) out.push_back(p);
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<RenderEvent> events_;
    std::vector<std::string> lines_;
};

// A pool that starts no process: the test plays the workers.
class FakePool : public ThumbPool {
public:
    // The arguments of one spawn_pipes call, kept so that a test can check what the service asked
    // for.
    struct PipeStart {
        std::filesystem::path pdf;
        std::optional<std::vector<std::uint32_t>> pages;
        std::uint32_t workers = 0;
        std::uint32_t first_page = 1;
    };
    struct FileStart {
        std::filesystem::path pdf, work_dir;
        std::string page_list;
        std::uint32_t workers = 0;
    };

    // These fields are read by the service's calls and have no lock of their own, so set them
    // before start().
    std::uint32_t size = 3;
    bool pipe_works = true;
    bool file_works = true;

    std::uint32_t pool_size() override { return size; }
    std::optional<Receiver<ThumbPoolResult>> spawn_pipes(const std::filesystem::path& pdf,
                                                         std::optional<std::vector<std::uint32_t>> pages,
                                                         std::uint32_t workers, std::uint32_t first_page) override {
        std::lock_guard lock(mutex_);
        // The call is noted before the failure is played, so a refused start is still seen by the
        // test.
        pipe_starts_.push_back({pdf, pages, workers, first_page});
        if (!pipe_works) return std::nullopt;
        auto [tx, rx] = make_channel<ThumbPoolResult>();
        // The pool keeps the sending end and the service gets the receiving end. A further start
        // replaces the sender, so deliver() reaches the newest pipe only.
        sender_ = std::move(tx);
        return std::move(rx);
    }
    bool spawn_files(const std::filesystem::path& pdf, const std::filesystem::path& work_dir,
                     const std::string& page_list, std::uint32_t workers) override {
        std::lock_guard lock(mutex_);
        file_starts_.push_back({pdf, work_dir, page_list, workers});
        return file_works;
    }
    void clean_work_dir(const std::filesystem::path& work_dir) override {
        std::lock_guard lock(mutex_);
        cleaned_.push_back(work_dir);
    }
    void shutdown() override {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        // Letting go of the sender closes the pipe, as close_pipe() does.
        sender_.reset();
    }

    // Every worker is gone: the pipe closes.
    void close_pipe() {
        std::lock_guard lock(mutex_);
        sender_.reset();
    }
    // A worker's answer on the pipe.
    bool deliver(std::uint32_t page, PageImage image) {
        std::lock_guard lock(mutex_);
        return sender_.send(ThumbPoolResult{page, std::move(image)});
    }
    std::vector<PipeStart> pipe_starts() {
        std::lock_guard lock(mutex_);
        return pipe_starts_;
    }
    std::vector<FileStart> file_starts() {
        std::lock_guard lock(mutex_);
        return file_starts_;
    }
    std::vector<std::filesystem::path> cleaned() {
        std::lock_guard lock(mutex_);
        return cleaned_;
    }
    bool was_shut_down() {
        std::lock_guard lock(mutex_);
        return shut_down_;
    }

private:
    std::mutex mutex_;
    Sender<ThumbPoolResult> sender_;
    std::vector<PipeStart> pipe_starts_;
    std::vector<FileStart> file_starts_;
    std::vector<std::filesystem::path> cleaned_;
    bool shut_down_ = false;
};

// Fills every byte with v, alpha included: a 2 by 3 thumb has 2 * 3 * 4 = 24 bytes. The cast
// widens the product before it can overflow 32 bits.
inline PageImage solid_thumb(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    return PageImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, v)};
}

// Owns the service together with the folder, recorder and caches it works with. The destructor
// stops the service first, while the members its threads use are still alive.
class ServiceHarness {
public:
    // Members are built in the order they are declared, so dir must stay above thumb_cache, whose
    // path is taken from it.
    explicit ServiceHarness(std::map<std::string, std::string> env = {}, std::shared_ptr<ThumbPool> pool = nullptr)
        : clock(std::make_shared<platform::ManualClock>()),
          thumb_cache(make_thumb_cache(dir.path() / "Quillmere_thumbs")),
          config_values(std::move(env)),
          pool_(std::move(pool)) {}
    ~ServiceHarness() { stop(); }

    // Copies the present field values into the options. The clock and page cache are shared
    // pointers, so a test can still reach the same objects while the service runs.
    void start() {
        RenderServiceOptions options;
        options.log = recorder.log_sink();
        options.clock = clock;
        options.thumb_cache = thumb_cache;
        options.thumb_pool = pool_;
        options.config = std::make_shared<platform::Config>(platform::Config::from_map(config_values));
        options.page_cache = page_cache;
        options.start_page_buffer = start_page_buffer;
        options.stop_page_buffer = stop_page_buffer;
        options.events_together = events_together;
        service = start_render_service(recorder.callback(), std::move(options));
    }
    // May run twice, once from a test and once from the destructor.
    void stop() { stop_render_service(service); }

    std::string write_pdf(const std::string& name, const std::string& bytes) {
        auto path = dir.path() / name;
        // A failed write is recorded as a test failure, but the path is returned all the same.
        EXPECT_TRUE(fixtures::write_pdf(path, bytes).has_value());
        return path.string();
    }

    void open(const std::string& path) { send_open_document_request(service, path); }

    // Opens and waits for the answer.
    event::DocumentOpened open_and_wait(const std::string& path) {
        // The count is taken before the request is sent. With two answers already recorded, this
        // waits for the third and returns at(2). It expects no other open to be pending, as that
        // answer could arrive first.
        const auto before = recorder.all<event::DocumentOpened>().size();
        open(path);
        EXPECT_TRUE(recorder.wait_count<event::DocumentOpened>(before + 1));
        return recorder.all<event::DocumentOpened>().at(before);
    }

    void request_page(std::uint32_t page, std::uint32_t width, std::uint32_t height, RenderKey key) {
        // Uses the generation current at the time of the call; to send an older one, build the
        // request by hand.
        send_render_request(service, request::PageImage{page, width, height, key, current_generation(service)});
    }
    // The height limit is far above what an ordinary page needs, so the width decides: an A4 page
    // 200 wide is about 283 high. The caller gives the generation.
    void request_thumbnail(std::uint32_t page, std::uint64_t generation) {
        send_render_request(service, request::PageImage{page, 200, 8000, thumbnail_key(page), generation});
    }

    // The size scan writes the metadata when it ends.
    bool wait_for_file(const std::filesystem::path& path) {
        // Polls about once a millisecond, so the limit is at least a minute. The steps are real
        // time, as the manual clock does not move by itself.
        for (int i = 0; i < 60000; ++i) {
            if (std::filesystem::exists(path)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Declared first and so destroyed last, after the members that work inside the folder.
    TempDir dir;
    Recorder recorder;
    std::shared_ptr<platform::ManualClock> clock;
    ThumbCache thumb_cache;
    std::map<std::string, std::string> config_values;
    std::shared_ptr<PageImageCache> page_cache = std::make_shared<PageImageCache>();
    // The three functions below are empty unless a test sets them before start().
    PageBufferStarter start_page_buffer;
    std::function<void()> stop_page_buffer;
    std::function<void(std::vector<RenderEvent>)> events_together;
    RenderService service;

private:
    std::shared_ptr<ThumbPool> pool_;
};

}  // namespace qm::render::testing
