// qm_bench_render_open [runs]: opens a generated 200-page document through the
// rendering service, cold (empty thumbnail cache) and warm (cache filled by the
// cold run), and prints the time from Open to DocumentOpened, to the first
// thumbnail and to the first 1280-px page image, each also as a ratio to one
// `mutool draw` of the first page at 200 px in the same run (QM_BENCH_LOG set:
// the service's diagnostic lines on standard error). The warm open is
// sent while the bench holds the engine lock: it must be answered anyway,
// which shows it does no engine work.
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/pdf/engine.hpp>
#include <qm/platform/config.hpp>
#include <qm/platform/parse.hpp>
#include <qm/render/service.hpp>
#include <qm/render/signature.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fmt/format.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace fx = qm::fixtures;
namespace render = qm::render;
using Clock = std::chrono::steady_clock;

// Handed to posix_spawnp, so that mutool runs with the bench's own environment.
extern char** environ;

namespace {

// Sets both the length of the generated document and the number of thumbnails the cold run waits
// for, so the two cannot drift apart.
constexpr int k_pages = 200;
// Upper bound on each single wait, so that an answer that never comes ends the wait instead of
// hanging the bench.
constexpr auto k_guard = std::chrono::seconds(120);

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes its vector by value, so sorting leaves the caller's samples in run order. With an even
// count it takes the upper of the two middle values: of 4 samples, index 2, the third smallest. No
// samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Remembers when each kind of answer first arrived.
class Timeline {
public:
    // The returned callback captures this, so the Timeline must outlive every event the service
    // delivers. Both runs declare it before the service handle for that reason.
    render::EventCallback callback() {
        return [this](render::RenderEvent e) {
            std::lock_guard lock(mutex_);
            const auto now = Clock::now();
            // A failed open is stamped too: the waiter wakes at once and tells failure from
            // success by opened_ok_, rather than sitting out the guard time.
            if (auto* o = std::get_if<render::event::DocumentOpened>(&e)) {
                opened_ok_ = o->result.has_value();
                opened_ = now;
            } else if (auto* p = std::get_if<render::event::PageImage>(&e)) {
                // The key's high part alone tells a thumbnail from a page image. Each thumbnail is
                // counted, because the cold run waits for the full set, but only the first one is
                // stamped.
                if (render::key_high(p->key) == render::kThumbnailKeyHigh) {
                    if (!first_thumb_) first_thumb_ = now;
                    ++thumbs_;
                } else if (!first_page_) {
                    first_page_ = now;
                }
            }
            cv_.notify_all();
        };
    }
    template <class Pred>
    bool wait(Pred pred) {
        // The predicate runs with the mutex held, so it may read the fields the callback writes.
        // The result is the predicate's last value: false means k_guard ran out with the condition
        // still unmet.
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, k_guard, [&] { return pred(*this); });
    }

    std::optional<Clock::time_point> opened_, first_thumb_, first_page_;
    bool opened_ok_ = false;
    int thumbs_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

struct Run {
    double opened = 0, first_thumb = 0, first_page = 0;
};

render::RenderService start(Timeline& t, const render::ThumbCache& cache) {
    render::RenderServiceOptions options;
    // QM_BENCH_LOG set: the service's lines on standard error.
    if (qm::platform::config().is_set("QM_BENCH_LOG")) options.log = render::stderr_log_sink();
    else options.log = [](std::string_view) {};
    options.thumb_cache = cache;
    return render::start_render_service(t.callback(), std::move(options));
}

// Call this only once the document has been reported open. The generation is read here, after the
// open, and both requests carry it.
void ask_first_images(const render::RenderService& s) {
    const auto gen = render::current_generation(s);
    render::send_render_request(s, render::request::PageImage{0, 200, 8000, render::thumbnail_key(0), gen});
    render::send_render_request(s, render::request::PageImage{0, 1280, 2000, render::placed_page_key(0, 1), gen});
}

std::optional<Run> cold_run(const fs::path& pdf, const render::ThumbCache& cache) {
    Timeline t;
    auto s = start(t, cache);
    // The clock starts after the service does, so its start-up is not counted. All three times run
    // from this point, so the thumbnail and page figures include the open itself.
    const auto t0 = Clock::now();
    render::send_open_document_request(s, pdf.string());
    if (!t.wait([](Timeline& x) { return x.opened_.has_value(); }) || !t.opened_ok_) return std::nullopt;
    ask_first_images(s);
    if (!t.wait([](Timeline& x) { return x.first_thumb_ && x.first_page_; })) return std::nullopt;
    Run r{ms_between(t0, *t.opened_), ms_between(t0, *t.first_thumb_), ms_between(t0, *t.first_page_)};
    // Fill the disk cache for the warm runs.
    const auto gen = render::current_generation(s);
    // Starts at 1 because ask_first_images has already asked for page 0's thumbnail: 199 requests
    // here and that one make the 200 awaited below.
    for (std::uint32_t p = 1; p < k_pages; ++p)
        render::send_render_request(s, render::request::PageImage{p, 200, 8000, render::thumbnail_key(p), gen});
    t.wait([](Timeline& x) { return x.thumbs_ >= k_pages; });
    const auto meta = render::thumb_cache_meta_path(cache, render::document_signature(pdf));
    // The last thumbnail's arrival does not show that the cache is on disk, so the service is kept
    // running until the meta file exists. The polling gives up after 100000 sleeps of 1 ms, at
    // least 100 s.
    for (int i = 0; i < 100000 && !fs::exists(meta); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    render::stop_render_service(s);
    return r;
}

std::optional<Run> warm_run(const fs::path& pdf, const render::ThumbCache& cache, bool& answered_while_locked) {
    Timeline t;
    auto s = start(t, cache);
    Clock::time_point t0;
    {
        // Nothing that needs the engine can happen while this is held.
        std::lock_guard engine(qm::pdf::pdf_engine_lock());
        // Taken once the lock is held, so the time spent getting it stays out of the figures.
        t0 = Clock::now();
        render::send_open_document_request(s, pdf.string());
        // If opening needed the engine, no answer could come while this block holds the lock; the
        // wait would run out and leave the flag false. The block must end before images are asked
        // for, since rendering may need the engine.
        answered_while_locked =
            t.wait([](Timeline& x) { return x.opened_.has_value(); }) && t.opened_ok_;
    }
    if (!answered_while_locked) return std::nullopt;
    ask_first_images(s);
    if (!t.wait([](Timeline& x) { return x.first_thumb_ && x.first_page_; })) return std::nullopt;
    Run r{ms_between(t0, *t.opened_), ms_between(t0, *t.first_thumb_), ms_between(t0, *t.first_page_)};
    render::stop_render_service(s);
    return r;
}

// One `mutool draw` of the first page at 200 px, in milliseconds.
double mutool_first_page(const fs::path& pdf) {
    // These strings own the characters that argv points into, so they must stay alive and
    // unchanged until the spawn. The argument list has to end in a null pointer.
    std::vector<std::string> args = {"mutool", "draw", "-q", "-w", "200", "-o", "/dev/null", pdf.string(), "1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid;
    // Every failure, here or in the exit status, returns 0, which the caller reads as no
    // reference. A good time covers the whole process, from spawn to exit.
    if (posix_spawnp(&pid, "mutool", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return ms_between(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    // A missing or unreadable argument gives 5 runs; 0 or a negative number is raised to 1.
    const int runs = argc > 1 ? std::max<int>(1, static_cast<int>(qm::platform::parse_int(argv[1]).value_or(5))) : 5;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qm-bench-render-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;

    // Numbered text pages with a few drawing sheets, like a real deck source.
    std::vector<fx::PageSpec> specs;
    for (int i = 0; i < k_pages; ++i) {
        // Every tenth page is a sheet: i = 9, 19, up to 199, so 20 of the 200 pages.
        const bool sheet = i % 10 == 9;
        std::string content = fmt::format("BT /F2 18 Tf 72 760 Td (Page {}) Tj ET\n", i + 1);
        for (int l = 0; l < 30; ++l)
            content += fmt::format("BT /F1 10 Tf 72 {} Td (Line {} of page {}: text for the benchmark.) Tj ET\n",
                                   720 - l * 14, l + 1, i + 1);
        if (sheet)
            for (int k = 0; k < 400; ++k)
                content += fmt::format("{} {} m {} {} l S\n", 50 + k * 2, 50, 60 + k * 2, 500 - k);
        specs.push_back({sheet ? fx::a3_landscape : fx::a4, 0, std::move(content)});
    }
    const fs::path pdf = dir / "deck-200.pdf";
    if (!fx::write_pdf(pdf, fx::build_pdf(specs))) return 1;

    std::vector<double> ref, cold_open, cold_thumb, cold_page, warm_open, warm_thumb, warm_page;
    bool no_engine_work = true;
    for (int i = 0; i < runs; ++i) {
        // A fresh directory for each run keeps its cold open cold; the warm run that follows gets
        // the same cache, now filled.
        auto cache = render::make_thumb_cache(dir / fmt::format("cache-{}", i) / "Quillmere_thumbs");
        ref.push_back(mutool_first_page(pdf));
        auto cold = cold_run(pdf, cache);
        bool locked_ok = false;
        auto warm = warm_run(pdf, cache, locked_ok);
        no_engine_work = no_engine_work && locked_ok;
        if (!cold || !warm) {
            std::fprintf(stderr, "run %d failed (cold %d, warm %d)\n", i, bool(cold), bool(warm));
            return 1;
        }
        cold_open.push_back(cold->opened);
        cold_thumb.push_back(cold->first_thumb);
        cold_page.push_back(cold->first_page);
        warm_open.push_back(warm->opened);
        warm_thumb.push_back(warm->first_thumb);
        warm_page.push_back(warm->first_page);
    }
    // With an error code, a failed clean-up neither throws nor costs the results already gathered.
    std::error_code ec;
    fs::remove_all(dir, ec);

    const double r = median(ref);
    auto row = [&](const char* what, const std::vector<double>& v) {
        const double m = median(v);
        // A reference of 0 means mutool gave no usable time, so the ratio is left out rather than
        // divided by zero. Otherwise 30 ms against a 20 ms reference prints 1.50x.
        if (r > 0) fmt::print("{:<34} {:9.2f} ms   {:6.2f}x mutool\n", what, m, m / r);
        else fmt::print("{:<34} {:9.2f} ms\n", what, m);
    };
    fmt::print("{} pages, {} runs, medians; reference: mutool draw of page 1 at 200 px = {:.2f} ms\n", k_pages, runs, r);
    row("cold: Open -> DocumentOpened", cold_open);
    row("cold: Open -> first thumbnail", cold_thumb);
    row("cold: Open -> first 1280px image", cold_page);
    row("warm: Open -> DocumentOpened", warm_open);
    row("warm: Open -> first thumbnail", warm_thumb);
    row("warm: Open -> first 1280px image", warm_page);
    fmt::print("warm open answered while the engine was locked: {}\n", no_engine_work ? "yes" : "NO");
    return no_engine_work ? 0 : 2;
}
