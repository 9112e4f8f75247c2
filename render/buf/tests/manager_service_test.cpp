// The page buffer behind a running rendering service: the real worker builds
// tiles the manager serves, the render thread covers for an ended manager, and
// stopping the service leaves nothing behind.
#include "../../tests/service_harness.hpp"
#include "manager_harness.hpp"

#include "qm/buf/manager.hpp"
#include "qm/buf/reader.hpp"
#include "qm/buf/format.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/render/signature.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>

using namespace qm;
using namespace qm::render;
using namespace qm::render::testing;
namespace fs = std::filesystem;
namespace tb = qm::buf::testing_support;

namespace {

bool logged(Recorder& r, const std::string& part) {
    return r.wait([&](const auto&, const std::vector<std::string>& lines) {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    });
}

// The service with the page buffer and its real worker, its root in the harness's folder.
void with_real_buffer(ServiceHarness& h) {
    auto config = std::make_shared<platform::Config>(
        // Normal priority: at its own idle priority a worker beside busy
        // processes gets no CPU at all and is ended as hung, which is not
        // what these tests look at.
        platform::Config::from_map({{"QM_BUF_ROOT", (h.dir.path() / "bufroot").string()}, {"QM_BUF_PRIO", "20"}}));
    h.start_page_buffer = [&h, config](EventCallback events, Sender<RenderRequest> requests) {
        buf::PageBufferOptions o;
        o.config = config;
        o.log = h.recorder.log_sink();
        o.executable = tb::bin_dir() / "quillmere";
        return buf::start_page_buffer_with(o, std::move(events), std::move(requests));
    };
    h.stop_page_buffer = buf::stop_page_buffer;
}

// The full image of a request (not a preview): its requested width is the request's.
bool full_image_arrives(Recorder& r, RenderKey key, std::uint32_t width) {
    return r.wait([&](const std::vector<RenderEvent>& events, const auto&) {
        for (const auto& e : events)
            if (auto* p = std::get_if<event::PageImage>(&e); p && p->key == key && p->requested_width == width)
                return true;
        return false;
    });
}

std::size_t lines_with(Recorder& r, const std::string& part) {
    std::size_t n = 0;
    for (const auto& l : r.lines())
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

// The buffer has taken this document on.
bool buffered(const std::string& path) {
    for (int i = 0; i < 60000; ++i) {
        std::error_code ec;
        if (auto d = buf::buffered_document(); d && std::filesystem::equivalent(d->pdf, path, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

TEST(PageBufferService, PlacedPagesComeFromTheRealWorkersTiles) {
    const int threads_before = tb::threads_named("buf-mgr") + tb::threads_named("buf-io");
    const int children_before = tb::child_processes();
    {
        ServiceHarness h;
        auto config = std::make_shared<platform::Config>(
            // Normal priority: at its own idle priority a worker beside busy
        // processes gets no CPU at all and is ended as hung, which is not
        // what these tests look at.
        platform::Config::from_map({{"QM_BUF_ROOT", (h.dir.path() / "bufroot").string()}, {"QM_BUF_PRIO", "20"}}));
        h.start_page_buffer = [&](EventCallback events, Sender<RenderRequest> requests) {
            buf::PageBufferOptions o;
            o.config = config;
            o.log = h.recorder.log_sink();
            o.executable = tb::bin_dir() / "quillmere";
            return buf::start_page_buffer_with(o, std::move(events), std::move(requests));
        };
        h.stop_page_buffer = buf::stop_page_buffer;
        h.start();
        const auto path = h.write_pdf("two.pdf", fixtures::pages(2));
        ASSERT_TRUE(h.open_and_wait(path).result);
        const auto key = placed_page_key(0, 1);
        h.request_page(1, 640, 2000, key);
        // A quick preview first (rendered directly), then the image cut from level 0.
        ASSERT_TRUE(logged(h.recorder, "[buf] trang 1 bậc 0 -> 640x"));
        ASSERT_TRUE(h.recorder.wait([&](const std::vector<RenderEvent>& events, const auto&) {
            for (const auto& e : events)
                if (auto* p = std::get_if<event::PageImage>(&e); p && p->key == key && p->requested_width == 640)
                    return true;
            return false;
        }));
        const auto images = h.recorder.page_images_for(key);
        ASSERT_GE(images.size(), 1u);
        EXPECT_EQ(images.back().image.width, 640u);
        EXPECT_NEAR(images.back().image.height, 905.7, 1.0);  // A4 at 640 wide
        const auto doc = buf::buffered_document();
        ASSERT_TRUE(doc);
        EXPECT_TRUE(std::filesystem::equivalent(doc->pdf, path));
        EXPECT_EQ(doc->tile_folder.filename(), fmt::format("d{:016x}", document_signature(path)));
        EXPECT_TRUE(std::filesystem::exists(doc->tile_folder / "p00001_0.tw"));
        h.stop();
        EXPECT_FALSE(buf::page_buffer_sender());
        EXPECT_FALSE(std::filesystem::exists(doc->tile_folder.parent_path()));
    }
    EXPECT_EQ(tb::threads_named("buf-mgr") + tb::threads_named("buf-io"), threads_before);
    EXPECT_EQ(tb::child_processes(), children_before);
}

TEST(PageBufferService, AnEndedManagerLeavesPagesToTheRenderThread) {
    ServiceHarness h;
    h.start_page_buffer = [](EventCallback, Sender<RenderRequest>) {
        auto [tx, rx] = make_channel<BufferRequest>();
        return std::optional<Sender<BufferRequest>>(tx);  // its receiver is gone at once
    };
    h.start();
    const auto path = h.write_pdf("two.pdf", fixtures::pages(2));
    ASSERT_TRUE(h.open_and_wait(path).result);
    h.request_page(0, 300, 1000, placed_page_key(0, 3));
    ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(0, 3)));
    EXPECT_EQ(h.recorder.page_images_for(placed_page_key(0, 3)).at(0).image.width, 300u);
}

TEST(PageBufferService, AFailedOpenLeavesTheBufferOnTheShownDocument) {
    ServiceHarness h;
    auto [tx, rx] = make_channel<BufferRequest>();
    h.start_page_buffer = [tx = tx](EventCallback, Sender<RenderRequest>) {
        return std::optional<Sender<BufferRequest>>(tx);
    };
    h.start();
    const auto good = h.write_pdf("good.pdf", fixtures::pages(2));
    const auto bad = h.write_pdf("bad.pdf", fixtures::garbage());
    ASSERT_TRUE(h.open_and_wait(good).result);
    EXPECT_FALSE(h.open_and_wait(bad).result);
    auto first = rx.try_receive();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::equivalent(std::get<buffer::SetDocument>(*first).path, good));
    EXPECT_FALSE(rx.try_receive());
}

TEST(PageBufferService, HostilePagesThroughTheRealWorker) {
    struct Case {
        const char* what;
        std::string pdf;
        std::uint32_t page, width, height;
        std::vector<std::string> lines;  // in the log, in any order
        using Size = std::pair<std::uint32_t, std::uint32_t>;
        std::optional<std::array<Size, 2>> levels;  // the level files' sizes
        std::optional<Size> served;                 // the image cut from tiles
        std::optional<std::string> unavailable;
    };
    const Case cases[] = {
        // The engine refuses the page: the worker says so, the page goes to
        // direct rendering, and its neighbours still come from tiles.
        {"flate bomb", fixtures::flate_bomb(2, 3), 1, 640, 2000,
         {"[buf] không dựng được đệm ảnh trang 2 (ERR 1 0 không nạp được trang); dùng dựng trực tiếp"},
         std::nullopt, std::nullopt, "không dựng được đệm ảnh trang 2 (ERR 1 0 không nạp được trang); dùng dựng trực tiếp"},
        // Half a point square, which the engine takes as the smallest page
        // it knows, one point: level 0 is 2 x 2 pixels (a preview), level 1
        // 3 x 3, and no image is made larger than 1.5 times its level.
        {"tiny", fixtures::pages(1, fixtures::tiny), 0, 64, 64,
         {"[buf] dựng trang 0 bậc 0: ", "[buf] trang 0 bậc 0 -> 2x2 (xem trước) trong ", "[buf] dựng trang 0 bậc 1: ",
          "[buf] trang 0 bậc 1 -> 4x4 trong "},
         std::array{Case::Size{2, 2}, Case::Size{3, 3}}, std::pair{4u, 4u}, std::nullopt},
        // The largest page PDF allows: level 0 is 4096 x 2048 in 8 x 4 tiles,
        // level 1 7680 x 3840 in 15 x 8.
        {"huge", fixtures::pages(1, fixtures::huge), 0, 6000, 3000,
         {"[buf] trang 0 bậc 0 -> 4096x2048 (xem trước) trong ", "/32 tile lossy", "/120 tile lossy",
          "[buf] trang 0 bậc 1 -> 6000x3000 trong "},
         std::array{Case::Size{4096, 2048}, Case::Size{7680, 3840}}, std::pair{6000u, 3000u}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceHarness h;
        with_real_buffer(h);
        h.start();
        const auto path = h.write_pdf("doc.pdf", c.pdf);
        ASSERT_TRUE(h.open_and_wait(path).result);
        const auto key = placed_page_key(0, 1);
        h.request_page(c.page, c.width, c.height, key);
        for (const auto& line : c.lines) EXPECT_TRUE(logged(h.recorder, line)) << line;
        if (c.levels) {
            const auto folder = buf::buffered_document()->tile_folder;
            for (std::uint8_t level : {0, 1}) {
                const auto header = buf::read_tile_file_header(folder / buf::tile_file_name(c.page, level));
                ASSERT_TRUE(header) << int(level);
                EXPECT_EQ((Case::Size{header->width, header->height}), (*c.levels)[level]) << int(level);
            }
        }
        if (c.served) {
            EXPECT_TRUE(h.recorder.wait([&](const std::vector<RenderEvent>& events, const auto&) {
                for (const auto& e : events)
                    if (auto* p = std::get_if<event::PageImage>(&e); p && p->key == key &&
                                                                     p->image.width == c.served->first &&
                                                                     p->image.height == c.served->second)
                        return true;
                return false;
            }));
        }
        if (c.unavailable) {
            ASSERT_TRUE(h.recorder.wait_count<event::BufferUnavailable>(1));
            EXPECT_EQ(h.recorder.all<event::BufferUnavailable>().at(0).message, *c.unavailable);
            // Handed to the render thread, which draws what the engine allows
            // of the page: the image arrives.
            ASSERT_TRUE(full_image_arrives(h.recorder, key, c.width));
            // A request that arrives after the level failed goes there at once, not to a worker.
            const auto builds_before = lines_with(h.recorder, "ERR ");
            h.request_page(c.page, c.width, c.height, placed_page_key(0, 2));
            ASSERT_TRUE(full_image_arrives(h.recorder, placed_page_key(0, 2), c.width));
            EXPECT_EQ(lines_with(h.recorder, "ERR "), builds_before);
            EXPECT_EQ(lines_with(h.recorder, fmt::format("[buf] trang {} ", c.page)), 0u);
            // The other pages are still served from tiles.
            h.request_page(c.page + 1, c.width, c.height, placed_page_key(0, 3));
            EXPECT_TRUE(logged(h.recorder, fmt::format("[buf] trang {} bậc 0 -> ", c.page + 1)));
            EXPECT_TRUE(full_image_arrives(h.recorder, placed_page_key(0, 3), c.width));
            EXPECT_EQ(h.recorder.all<event::BufferUnavailable>().size(), 1u);
        }
        h.stop();
    }
}

TEST(PageBufferService, ATileFolderThatIsAFileFailsItsPagesAndTheBufferGoesOn) {
    // A folder the worker cannot write into, whoever runs the test: a full
    // disk's stand-in. Every page still arrives, drawn directly.
    ServiceHarness h;
    with_real_buffer(h);
    h.start();
    const auto three = h.write_pdf("three.pdf", fixtures::pages(3));
    ASSERT_TRUE(h.open_and_wait(three).result);
    ASSERT_TRUE(buffered(three));
    const auto folder = buf::buffered_document()->tile_folder;
    fs::remove_all(folder);
    tb::write_bytes(folder, std::string("not a folder"));
    for (std::uint32_t p = 0; p < 3; ++p) h.request_page(p, 300, 1000, placed_page_key(0, p));
    for (std::uint32_t p = 0; p < 3; ++p) {
        EXPECT_TRUE(logged(h.recorder, fmt::format("[buf] không dựng được đệm ảnh trang {} (ERR {} 0 ghi đĩa: Not a directory); "
                                                   "dùng dựng trực tiếp",
                                                   p + 1, p)));
        EXPECT_TRUE(full_image_arrives(h.recorder, placed_page_key(0, p), 300)) << p;
    }
    // Three disk failures give the buffer up for the document: later pages are
    // drawn directly without a worker's try, and the user was told once.
    const auto tries = lines_with(h.recorder, "ghi đĩa: ");
    h.request_page(1, 400, 1000, placed_page_key(1, 1));
    EXPECT_TRUE(full_image_arrives(h.recorder, placed_page_key(1, 1), 400));
    EXPECT_EQ(lines_with(h.recorder, "ghi đĩa: "), tries);
    ASSERT_TRUE(h.recorder.wait_count<event::BufferUnavailable>(1));
    EXPECT_EQ(h.recorder.all<event::BufferUnavailable>().size(), 1u);
    EXPECT_EQ(lines_with(h.recorder, "[buf] trang "), 0u);

    // The next document gets a folder of its own and is served from tiles again.
    const auto two = h.write_pdf("two.pdf", fixtures::pages(2));
    ASSERT_TRUE(h.open_and_wait(two).result);
    ASSERT_TRUE(buffered(two));
    h.request_page(0, 300, 1000, placed_page_key(2, 1));
    EXPECT_TRUE(logged(h.recorder, "[buf] trang 0 bậc 0 -> 300x"));
    EXPECT_TRUE(full_image_arrives(h.recorder, placed_page_key(2, 1), 300));
    const auto instance = buf::buffered_document()->tile_folder.parent_path();
    h.stop();
    EXPECT_FALSE(fs::exists(instance));
}
