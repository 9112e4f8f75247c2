// The pool behind the rendering service's cold open, with real workers.
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/service.hpp"
#include "qm/render/signature.hpp"
#include "qm/render/thumb_cache.hpp"
#include "qm/thumbs/pool.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace qm;
using namespace qm::thumbs::testing_support;
using namespace std::chrono_literals;

namespace {

// Gathers what the service reports through its two callbacks. Both vectors are filled by the
// callbacks and read by the test, so they are touched only with the mutex held; cv signals new
// events, not new log lines.
struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<render::RenderEvent> events;
    std::vector<std::string> lines;

    // The predicate searches the whole list, so an event that arrived before the wait began counts
    // as well. False means that 60 seconds passed without one.
    bool opened() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 60s, [&] {
            return std::any_of(events.begin(), events.end(), [](const render::RenderEvent& e) {
                return std::holds_alternative<render::event::DocumentOpened>(e);
            });
        });
    }
    // Looks once and does not wait, so the line has to be logged before the event that lets
    // opened() return.
    bool has_line_starting(std::string_view prefix) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }
};

} // namespace

TEST(ServiceWithPool, ColdOpenFillsTheDiskCacheThroughTheWorkers) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* mode_word;
    } cases[] = {
        {{{"QM_POOL_N", "2"}}, "ống"},
        {{{"QM_POOL_N", "2"}, {"QM_POOL_PIPE", "0"}}, "tệp"},
    };
    for (const auto& c : cases) {
        // fresh_dir() empties the test's folder on each pass, so the second mode finds no cache
        // entries from the first; any such entry would change the expected "0 giữ, 12 render mới".
        auto dir = fresh_dir() / (c.env.contains("QM_POOL_PIPE") ? "file" : "pipe");
        fs::create_directories(dir);
        auto pdf = write_fixture(dir, "doc.pdf", fixtures::pages(12));
        auto cfg = std::make_shared<platform::Config>(platform::Config::from_environment());
        for (auto& [k, v] : c.env) cfg->set_override(k, v);

        thumbs::PoolOptions po;
        po.program = worker_program();
        // The options carry a plain pointer, so cfg must outlive the pool; it is declared first
        // and therefore destroyed last.
        po.config = cfg.get();
        std::shared_ptr<render::ThumbPool> pool = thumbs::make_thumb_pool(po);

        Events ev;
        render::RenderServiceOptions o;
        o.log = [&](std::string_view line) {
            std::lock_guard lock(ev.mutex);
            ev.lines.emplace_back(line);
        };
        o.thumb_cache = render::make_thumb_cache(dir / "Quillmere_thumbs");
        o.thumb_pool = pool;
        o.config = cfg;
        // Copied now because o is moved into the service below, and the checks need the same
        // cache.
        auto cache = *o.thumb_cache;
        auto service = render::start_render_service(
            [&](render::RenderEvent e) {
                {
                    std::lock_guard lock(ev.mutex);
                    ev.events.push_back(std::move(e));
                }
                // Comes after the inner block has released the mutex, so a woken opened() can take
                // it at once.
                ev.cv.notify_all();
            },
            std::move(o));
        render::send_open_document_request(service, pdf.string());
        ASSERT_TRUE(ev.opened());
        EXPECT_TRUE(ev.has_line_starting(
            std::string("[render] thumb cache đĩa: 0 giữ, 12 render mới (con chạy từ trước khi nạp doc, ") + c.mode_word))
            << c.mode_word;

        // Every page but 0 comes from the workers and lands in the disk cache.
        const auto sig = render::document_signature(pdf);
        auto all_cached = [&] {
            for (std::uint32_t p = 1; p < 12; ++p)
                if (!fs::exists(render::thumb_cache_page_path(cache, sig, p, 200))) return false;
            return true;
        };
        bool done = false;
        // The workers may still be writing after the document has opened, hence the polling: 12000
        // rounds of 5 ms, about 60 seconds, cut short once pages 1 to 11 are all there.
        for (int i = 0; i < 12000 && !done; ++i) {
            done = all_cached();
            if (!done) std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(done) << c.mode_word;
        // An existing file is not enough: each entry must also read back with the expected size.
        for (std::uint32_t p = 1; p < 12; ++p) {
            auto entry = render::read_thumb_cache_entry(cache, sig, p, 200);
            ASSERT_TRUE(entry) << p;
            EXPECT_EQ(entry->width, 200u);
            EXPECT_EQ(entry->height, 283u);
        }
        render::stop_render_service(service);
        // The test still holds the pool here, so the workers' end cannot depend on the pool being
        // destroyed.
        EXPECT_TRUE(child_pids().empty()) << c.mode_word;
    }
}
