#include "qm/export/mp4.hpp"

#include "qm/export/same_file.hpp"
#include "qm/export/stop.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/export/transitions.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/memory.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace qm::exporter {
namespace {

// Nearest integer of a non-negative count, halves away from zero; NaN and
// negatives give 0, huge values saturate.
template <typename F>
std::uint64_t nearest_count(F v) {
    if (!(v > F(0))) return 0;
    const F r = std::round(v);
    if (r >= F(18446744073709551615.0)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

std::string cause_of(const std::string& error) {
    const auto at = error.rfind(": ");
    return at == std::string::npos ? error : error.substr(at + 2);
}

// One thread for the whole export that runs the tasks it is given, one at a
// time. The same threads all through keep each one's allocations in its own
// allocator arena (threads made per frame moved the slides' large buffers
// from arena to arena, and the peak grew with the deck).
class Helper {
public:
    Helper() : thread_([this](std::stop_token stop) { loop(stop); }) {}
    ~Helper() {
        wait();
        {
            std::lock_guard lock(mutex_);  // not between the loop's look and its sleep
            thread_.request_stop();
        }
        cv_.notify_all();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // One task at a time: a task given while one runs waits for it.
    void run(std::function<void()> task) {
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return !task_; });
            task_ = std::move(task);
        }
        cv_.notify_all();
    }
    // Until the task given last has returned.
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !task_; });
    }
    // What a task threw (out of memory, mostly), once: the export fails with
    // it instead of the process ending on the helper's thread.
    std::optional<std::string> take_failure() {
        std::lock_guard lock(mutex_);
        return std::exchange(failure_, std::nullopt);
    }

private:
    void loop(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return task_ || stop.stop_requested(); });
            if (!task_) return;
            lock.unlock();
            std::optional<std::string> failed;
            try {
                task_();
            } catch (const std::exception& e) {
                failed = e.what();
            }
            lock.lock();
            if (failed && !failure_) failure_ = std::move(failed);
            task_ = nullptr;
            cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> task_;
    std::optional<std::string> failure_;
    std::jthread thread_;  // last: stopped and joined first
};

// Keeps one call of export_mp4 at a time in the process.
std::atomic<std::uint8_t>& mp4_busy_guard() {
    static std::atomic<std::uint8_t> guard{0};
    return guard;
}

} // namespace

FrameSchedule frame_schedule(std::uint32_t fps, float seconds_per_slide, std::uint64_t slide_count) {
    const std::uint32_t rate = std::max<std::uint32_t>(fps, 1);
    FrameSchedule s;
    s.frame_duration = 10'000'000 / rate;
    s.transition_frames = std::max<std::uint64_t>(1, nearest_count(static_cast<double>(rate) * 0.6));
    s.slide_frames = nearest_count(static_cast<float>(rate) * seconds_per_slide);
    s.hold_frames = s.slide_frames < s.transition_frames ? 0 : s.slide_frames - s.transition_frames;
    if (s.hold_frames < 3) s.hold_frames = 2;
    s.frames_per_slide = s.hold_frames + s.transition_frames;
    s.total_frames = slide_count * s.frames_per_slide;
    return s;
}

bool compose_line_due(std::uint64_t i, std::uint64_t n) {
    if (n == 0) return false;
    if (i + 1 == n) return true;
    return ((i + 1) * 100 / n) / 5 != (i * 100 / n) / 5;
}

void rgba_to_nv12(const SlideBitmap& image, std::vector<std::uint8_t>& buffer) {
    const std::size_t W = image.width, H = image.height;
    const std::size_t need = W * H + (H / 2) * (W / 2) * 2;
    if (buffer.size() < need) buffer.resize(need, 0);
    std::uint8_t* chroma = buffer.data() + W * H;
    rgba_to_yuv420(image, {.luma = buffer.data(), .luma_stride = W, .cb = chroma, .cr = chroma + 1,
                           .chroma_stride = (W / 2) * 2, .chroma_step = 2, .width = image.width,
                           .height = image.height});
}

OutputSize mp4_frame_size(std::uint32_t width, std::uint32_t height) {
    const OutputSize fitted = fit_output_size(width, height);
    // The limits, 64 and 7680, are even: the sides stay within them.
    return {fitted.width & ~1u, fitted.height & ~1u};
}

std::expected<std::uint64_t, std::string> export_mp4(const std::string& source_path,
                                                     const std::vector<core::Slide>& slides, std::uint32_t width,
                                                     std::uint32_t height, TextFonts& fonts,
                                                     const std::filesystem::path& destination,
                                                     const Mp4Options& options,
                                                     const RegionReader& region_reader) {
    if (mp4_busy_guard().exchange(1) != 0)
        return std::unexpected(std::string("Xuất MP4 đang chạy — đợi hoàn tất rồi thử lại"));
    struct ClearGuard {
        ~ClearGuard() { mp4_busy_guard().store(0); }
    } clear_guard;

    const std::uint64_t n = slides.size();
    if (n == 0) return std::unexpected(std::string("dự án không có slide"));
    // The video would take the place of the document it is made from.
    if (names_same_file(source_path, destination)) return std::unexpected(std::string("trùng PDF gốc"));

    // The source is opened once; each slide is composed under the engine lock
    // only when the frame loop reaches it, so memory holds at most three slides.
    auto opened = open_source_document_locked(source_path);
    if (!opened) return std::unexpected(opened.error());
    SourceDocument doc = std::move(*opened);
    const CloseUnderEngineLock closer{doc};

    // The slides are composed at the frame's own size: drawn at an odd size,
    // the encoder would cut off their last row or column.
    const OutputSize frame = mp4_frame_size(width, height);
    const ComposeContext ctx{source_path, &fonts, frame.width, frame.height, region_reader, true};
    auto compose = [&](std::uint64_t i) -> std::expected<SlideBitmap, std::string> {
        std::lock_guard engine(pdf::pdf_engine_lock());
        auto bitmap = compose_slide_bitmap(doc, slides, static_cast<std::size_t>(i), ctx);
        if (!bitmap) return std::unexpected(fmt::format("compose slide {}: {}", i, bitmap.error()));
        return bitmap;
    };
    // Told on this thread once slide i is in hand.
    auto composed = [&](std::uint64_t i) {
        if (options.progress && *options.progress) (*options.progress)("compose", i + 1, n);
        if (compose_line_due(i, n)) {
            const std::string line = fmt::format("[mp4] {} {}/{} ({}%)\n", "compose", i + 1, n, (i + 1) * 100 / n);
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
    };

    auto first = compose(0);
    if (!first) return std::unexpected(first.error());
    composed(0);
    const std::uint32_t W = first->width, H = first->height;
    const FrameSchedule schedule = frame_schedule(options.fps, options.seconds_per_slide, n);
    const std::uint32_t fps = std::max<std::uint32_t>(options.fps, 1);

    // The encoder's pictures and the transition frames are checked against the memory still available.
    const std::uint64_t yuv_bytes = std::uint64_t{W} * H + std::uint64_t{H / 2} * (W / 2) * 2;
    if (!platform::allocation_fits(2 * yuv_bytes)) return std::unexpected(std::string(platform::k_out_of_memory_text));
    auto frame_rgba = make_white_bitmap(W, H);
    if (!frame_rgba) return std::unexpected(frame_rgba.error());
    auto frame_ahead = make_white_bitmap(W, H);
    if (!frame_ahead) return std::unexpected(frame_ahead.error());
    // Transition frame j is drawn into drawn[j % 2].
    SlideBitmap* const drawn[2] = {&*frame_rgba, &*frame_ahead};

    // The encoder's pictures stay in small pages until the video is written.
    const platform::HugePagesOff small_pages;
    // The video goes to a hidden sibling, published only when complete.
    // Chosen through a link, the video replaces the file the link names.
    auto part = platform::AtomicFile::create(platform::write_target(destination), 0666);
    if (!part) return std::unexpected(fmt::format("ghi {}: {}", destination.string(), cause_of(part.error())));
    auto writer = create_mp4_writer(part->fd(), W, H, fps, options.bitrate);
    if (!writer) return std::unexpected(writer.error());

    std::uint64_t m = 0;
    // The writer's picture, encoded once more as frame m.
    auto put = [&]() -> std::expected<void, std::string> {
        if (export_stop_requested()) return std::unexpected(std::string(k_export_stopped_text));
        if (options.before_frame)
            if (auto ok = options.before_frame(m); !ok) return ok;
        auto ok = write_mp4_picture(**writer, m * schedule.frame_duration);
        if (ok) ++m;
        return ok;
    };
    const std::uint64_t k = schedule.transition_frames;
    auto draw = [&](const SlideBitmap& from, const SlideBitmap& to, std::uint64_t j) {
        const float t = static_cast<float>(j) / static_cast<float>(k + 1);
        transition_frame(options.transition, from, to, t, +1, *drawn[j % 2]);
    };

    // Every task is waited for (Waiting) before the scope whose locals it
    // uses ends; the helpers themselves go before what the function holds.
    Helper ahead, drawer;
    struct Waiting {
        Helper& helper;
        ~Waiting() { helper.wait(); }
    };
    if (auto ok = set_mp4_picture(**writer, *first); !ok) return std::unexpected(ok.error());
    // Slide s. The first is not kept for the last change back to it: it is
    // composed again then (the same pixels), so that at most two slides and
    // two transition frames are held at any time.
    SlideBitmap current = std::move(*first);
    for (std::uint64_t s = 0; s < n; ++s) {
        const SlideBitmap& from = current;
        // While this slide's hold is encoded (the engine lock is not held by
        // the encoding): the next slide is composed, the first transition
        // frame drawn and converted into the writer's spare picture, and the
        // second drawn.
        std::expected<SlideBitmap, std::string> upcoming = std::unexpected(std::string());
        std::expected<void, std::string> converted;
        {
            const Waiting until_done{ahead};  // whatever returns
            ahead.run([&, s] {
                upcoming = compose((s + 1) % n);
                if (!upcoming) return;
                const SlideBitmap& to = *upcoming;
                // k is at least 1 (frame_schedule).
                draw(from, to, 1);
                converted = set_spare_mp4_picture(**writer, *drawn[1]);
                if (k > 1) draw(from, to, 2);
            });
            // Hold frames are identical: converted once, encoded with their own times.
            for (std::uint64_t h = 0; h < schedule.hold_frames; ++h)
                if (auto ok = put(); !ok) return std::unexpected(ok.error());
        }
        if (auto failed = ahead.take_failure()) return std::unexpected(*failed);
        if (!upcoming) return std::unexpected(upcoming.error());
        if (s + 1 < n) composed(s + 1);
        if (!converted) return std::unexpected(converted.error());
        const SlideBitmap& to = *upcoming;
        // Three frames at a time: j is encoded while j + 1 is converted into
        // the spare picture and j + 2 drawn where j was, each on a thread of
        // its own; after the last, the spare gets the next slide's hold.
        for (std::uint64_t j = 1; j <= k; ++j) {
            use_spare_mp4_picture(**writer);
            {
                const Waiting until_converted{ahead}, until_drawn{drawer};  // whatever returns
                ahead.run([&, j] {
                    if (j < k) converted = set_spare_mp4_picture(**writer, *drawn[(j + 1) % 2]);
                    else if (s + 1 < n) converted = set_spare_mp4_picture(**writer, to);
                });
                if (j + 2 <= k) drawer.run([&, j] { draw(from, to, j + 2); });
                if (auto ok = put(); !ok) return std::unexpected(ok.error());
            }
            for (Helper* h : {&ahead, &drawer})
                if (auto failed = h->take_failure()) return std::unexpected(*failed);
            if (!converted) return std::unexpected(converted.error());
        }
        if (s + 1 < n) use_spare_mp4_picture(**writer);
        current = std::move(*upcoming);
    }

    // A stop that came with the last frame: the video is not finished and published.
    if (export_stop_requested()) return std::unexpected(std::string(k_export_stopped_text));
    if (auto done = finalize_mp4(std::move(*writer)); !done) return std::unexpected(done.error());
    const std::string temp = part->temp_path().string();
    if (auto synced = part->sync_and_close(); !synced)
        return std::unexpected(fmt::format("rename {}: {}", temp, cause_of(synced.error())));
    // The last point of stopping: draining the encoder and syncing the file
    // take a while at large sizes, and a stop asked meanwhile still counts.
    const bool publish = options.may_publish ? options.may_publish() : claim_publish();
    if (!publish) return std::unexpected(std::string(k_export_stopped_text));
    if (auto published = part->publish_synced(); !published)
        return std::unexpected(fmt::format("rename {}: {}", temp, published.error()));
    platform::sync_folder(part->final_path().parent_path());
    return m;
}

} // namespace qm::exporter
