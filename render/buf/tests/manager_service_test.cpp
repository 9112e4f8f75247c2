// The page buffer behind a running rendering service: the real worker builds
// tiles the manager serves, the render thread covers for an ended manager, and
// stopping the service leaves nothing behind.
#include "../../tests/service_harness.hpp"
#include "manager_harness.hpp"

#include "qm/buf/manager.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/render/signature.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::render;
using namespace qm::render::testing;
namespace tb = qm::buf::testing_support;

namespace {

bool logged(Recorder& r, const std::string& part) {
    return r.wait([&](const auto&, const std::vector<std::string>& lines) {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    });
}

}  // namespace

TEST(PageBufferService, PlacedPagesComeFromTheRealWorkersTiles) {
    const int threads_before = tb::threads_named("buf-mgr") + tb::threads_named("buf-io");
    const int children_before = tb::child_processes();
    {
        ServiceHarness h;
        auto config = std::make_shared<platform::Config>(
            platform::Config::from_map({{"QM_BUF_ROOT", (h.dir.path() / "bufroot").string()}}));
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
        EXPECT_EQ(doc->pdf, path);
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
    EXPECT_EQ(std::get<buffer::SetDocument>(*first).path, good);
    EXPECT_FALSE(rx.try_receive());
}
