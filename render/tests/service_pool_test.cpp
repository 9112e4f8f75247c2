#include "qm/render/policy.hpp"
#include "qm/render/signature.hpp"
#include "service_harness.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <mutex>

using namespace qm::render;
using namespace qm::render::testing;
namespace fx = qm::fixtures;
using namespace std::chrono_literals;

namespace {

// Two answered requests in a row: when the second answer is out, the pool
// intake that followed the first request has run.
void sync(ServiceHarness& h, std::uint32_t tag) {
    for (std::uint32_t i = 0; i < 2; ++i) {
        const RenderKey key = placed_page_key(1000 + tag, i);
        h.request_page(0, 64 + tag * 2 + i, 1000, key);
        ASSERT_TRUE(h.recorder.wait_page_image(key));
    }
}

void write_entry_file(const std::filesystem::path& path, const PageImage& img) {
    std::ofstream out(path, std::ios::binary);
    auto bytes = encode_thumb_cache_entry(img.width, img.height, img.pixels);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(ServicePool, EarlyPipePoolDeliversPendingThumbnails) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    const auto path = h.write_pdf("five.pdf", fx::pages(5));
    ASSERT_TRUE(h.open_and_wait(path).result);
    ASSERT_EQ(pool->pipe_starts().size(), 1u);
    EXPECT_FALSE(pool->pipe_starts()[0].pages);  // every page, count not yet known
    EXPECT_EQ(pool->pipe_starts()[0].workers, 3u);
    EXPECT_EQ(thumb_pool_page_count().load(), 5u);
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 0 giữ, 5 render mới (con chạy từ trước khi nạp doc, ống)\n"));

    // Pending with the pool's generation: no answer from the thread; the pool's image comes instead.
    h.request_thumbnail(3, 1);
    sync(h, 1);
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(3)).empty());
    ASSERT_TRUE(pool->deliver(3, solid_thumb(200, 283, 7)));
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(3)));
    auto from_pool = h.recorder.page_images_for(thumbnail_key(3));
    ASSERT_EQ(from_pool.size(), 1u);
    EXPECT_EQ(from_pool[0].image, solid_thumb(200, 283, 7));
    EXPECT_EQ(from_pool[0].generation, 1u);
    EXPECT_EQ(from_pool[0].requested_width, 200u);

    // Delivered: asked again, still no second answer.
    h.request_thumbnail(3, 1);
    // Another generation is routed and rendered here.
    h.request_thumbnail(4, 7);
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(4)));
    auto rendered = h.recorder.page_images_for(thumbnail_key(4)).at(0);
    EXPECT_EQ(rendered.generation, 7u);
    EXPECT_EQ(rendered.image.width, 200u);
    EXPECT_EQ(rendered.image.height, 283u);
    sync(h, 2);
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(3)).size(), 1u);

    // The rest arrive; page 4 had been rendered here but is still pending for the pool.
    for (std::uint32_t p : {1u, 2u, 4u}) ASSERT_TRUE(pool->deliver(p, solid_thumb(200, 283, static_cast<std::uint8_t>(p))));
    ASSERT_TRUE(h.recorder.wait_line("[pool] 4 thumbnail về cha sau 0 ms từ lúc mở\n"));
    // The pool is done: its thumbnails go to the disk cache, page 0 never.
    const auto sig = document_signature(path);
    for (std::uint32_t p = 1; p < 5; ++p) {
        ASSERT_TRUE(h.wait_for_file(thumb_cache_page_path(h.thumb_cache, sig, p, 200))) << p;
    }
    h.stop();
    EXPECT_EQ(*read_thumb_cache_entry(h.thumb_cache, sig, 2, 200), solid_thumb(200, 283, 2));
    EXPECT_FALSE(read_thumb_cache_entry(h.thumb_cache, sig, 0, 200));
    EXPECT_TRUE(pool->was_shut_down());
}

TEST(ServicePool, LatePageIsWaitedForTwelveSecondsThenRenderedHere) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("three.pdf", fx::pages(3))).result);
    ASSERT_TRUE(pool->deliver(1, solid_thumb(200, 283, 1)));
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(1)));

    h.clock->advance(12s);
    sync(h, 1);
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(2)).empty());
    h.clock->advance(1ms);
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(2)));
    auto late = h.recorder.page_images_for(thumbnail_key(2)).at(0);
    EXPECT_EQ(late.generation, 1u);
    EXPECT_EQ(late.image.height, 283u);
    EXPECT_TRUE(h.recorder.has_line("[render] page 2 @ 200px -> 200x283 in 0 ms\n"));
}

TEST(ServicePool, PagesPendingWhenThePipeClosesAreRenderedHereWithoutWaiting) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("three.pdf", fx::pages(3))).result);
    ASSERT_TRUE(pool->deliver(1, solid_thumb(200, 283, 1)));
    pool->close_pipe();  // no worker is left to draw page 2
    // The clock stands still: nothing here waits for the late rule.
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(2)));
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).at(0).image.pixels.at(0), 1u);
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(2)).at(0).generation, 1u);
    EXPECT_TRUE(h.recorder.has_line("[render] page 2 @ 200px -> 200x283 in 0 ms\n"));
}

TEST(ServicePool, PoolLineEveryTwentyThirdDeliveryAndAtTheEnd) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("many.pdf", fx::pages(37, fx::a4, false))).result);
    for (std::uint32_t p = 1; p < 37; ++p) ASSERT_TRUE(pool->deliver(p, solid_thumb(2, 2, 1)));
    ASSERT_TRUE(h.recorder.wait_line("[pool] 36 thumbnail về cha sau 0 ms từ lúc mở\n"));
    EXPECT_TRUE(h.recorder.has_line("[pool] 23 thumbnail về cha sau 0 ms từ lúc mở\n"));
    EXPECT_EQ(h.recorder.count_lines_starting("[pool] "), 2u);
}

TEST(ServicePool, FileModePoolIsReadFromItsWorkFolder) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({{"QM_POOL_PIPE", "0"}}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("four.pdf", fx::pages(4))).result);
    EXPECT_TRUE(pool->pipe_starts().empty());
    ASSERT_EQ(pool->file_starts().size(), 1u);
    const auto start = pool->file_starts()[0];
    EXPECT_EQ(start.page_list, "*");
    EXPECT_EQ(start.work_dir, h.thumb_cache.root / fmt::format("work-{}-1", ::getpid()));
    EXPECT_TRUE(std::filesystem::exists(start.work_dir / "c0"));  // no worker draws page 0
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 0 giữ, 4 render mới (con chạy từ trước khi nạp doc, tệp)\n"));

    write_entry_file(start.work_dir / "p0.bin", solid_thumb(2, 2, 9));  // page 0 is never pending
    auto short_file = encode_thumb_cache_entry(2, 2, solid_thumb(2, 2, 1).pixels);
    { std::ofstream(start.work_dir / "p1.bin", std::ios::binary) << short_file.substr(0, 20); }
    write_entry_file(start.work_dir / "p+2.bin", solid_thumb(2, 2, 2));
    write_entry_file(start.work_dir / "p3.tmp", solid_thumb(2, 2, 3));
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(2)));
    sync(h, 1);
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(0)).empty());
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(1)).empty());  // short: looked at again later
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(3)).empty());

    write_entry_file(start.work_dir / "p1.bin", solid_thumb(2, 2, 1));
    write_entry_file(start.work_dir / "p3.bin", solid_thumb(2, 2, 3));
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(3)));
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(1)));
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).at(0).image, solid_thumb(2, 2, 1));
    sync(h, 2);
    // Done: the folder is handed over for deletion.
    EXPECT_EQ(pool->cleaned(), std::vector<std::filesystem::path>{start.work_dir});
}

TEST(ServicePool, PipeFailureFallsBackToFileMode) {
    auto pool = std::make_shared<FakePool>();
    pool->pipe_works = false;
    ServiceHarness h({}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("three.pdf", fx::pages(3))).result);
    EXPECT_EQ(pool->pipe_starts().size(), 1u);
    EXPECT_EQ(pool->file_starts().size(), 1u);
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 0 giữ, 3 render mới (con chạy từ trước khi nạp doc, tệp)\n"));
}

TEST(ServicePool, WithoutAPoolThumbnailsAreRenderedOnRequest) {
    auto pool = std::make_shared<FakePool>();
    pool->pipe_works = false;
    pool->file_works = false;
    ServiceHarness h({}, pool);
    h.start();
    const auto path = h.write_pdf("three.pdf", fx::pages(3));
    ASSERT_TRUE(h.open_and_wait(path).result);
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 0 giữ, 3 render mới\n"));
    // The refused work folder is not left behind.
    EXPECT_FALSE(std::filesystem::exists(h.thumb_cache.root / fmt::format("work-{}-1", ::getpid())));
    for (std::uint32_t p = 0; p < 3; ++p) h.request_thumbnail(p, 1);
    for (std::uint32_t p = 0; p < 3; ++p) ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(p)));
    // Rendered thumbnails are written to the disk cache as they are made.
    for (std::uint32_t p = 0; p < 3; ++p)
        EXPECT_TRUE(read_thumb_cache_entry(h.thumb_cache, document_signature(path), p, 200)) << p;
}

// A document seen before: its A4 pages' metadata and 1 × 1 pictures of the
// `cached` pages (value `shade`) in the disk cache. Its path.
auto write_known_document(ServiceHarness& h, const char* name, std::uint32_t pages,
                          std::initializer_list<std::uint32_t> cached, std::uint8_t shade) {
    const auto path = h.write_pdf(name, fx::pages(pages));
    const auto sig = document_signature(path);
    std::vector<PageSize> sizes(pages, PageSize{595.f, 842.f});
    std::vector<PageLabel> labels;
    for (std::uint32_t p = 0; p < pages; ++p) labels.push_back(default_page_label(p));
    write_meta_cache_entry(h.thumb_cache, sig, pages, sizes, labels);
    for (std::uint32_t p : cached) write_thumb_cache_entry(h.thumb_cache, sig, p, 200, 1, 1, solid_thumb(1, 1, shade).pixels);
    return path;
}

TEST(ServicePool, KnownDocumentGetsALatePoolForTheMissingPagesOnly) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    const auto path = write_known_document(h, "four.pdf", 4, {0u, 1u, 3u}, 1);
    h.start();
    auto opened = h.open_and_wait(path);
    ASSERT_TRUE(opened.result);
    EXPECT_TRUE(h.recorder.has_line("[render] mở: sig 0 ms, meta+kiểm cache 0 ms (tổng từ sig)\n"));
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 3 giữ, 1 render mới\n"));
    ASSERT_EQ(pool->pipe_starts().size(), 1u);  // not before the load: the metadata exists
    EXPECT_EQ(pool->pipe_starts()[0].pages, std::optional(std::vector<std::uint32_t>{2u}));
    EXPECT_EQ(pool->pipe_starts()[0].workers, 1u);
}

TEST(ServicePool, PoolLateSwitchStartsNoPoolBeforeTheLoad) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({{"QM_POOL_LATE", ""}, {"QM_POOL_PIPE", "0"}}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("four.pdf", fx::pages(4))).result);
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 0 giữ, 4 render mới\n"));
    ASSERT_EQ(pool->file_starts().size(), 1u);
    EXPECT_EQ(pool->file_starts()[0].page_list, "1,2,3");
    EXPECT_FALSE(std::filesystem::exists(pool->file_starts()[0].work_dir / "c0"));
}

TEST(ServicePool, OnePageDocumentStopsTheEarlyPoolAtOnce) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({{"QM_POOL_PIPE", "0"}}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("one.pdf", fx::pages(1))).result);
    ASSERT_EQ(pool->file_starts().size(), 1u);
    EXPECT_EQ(pool->cleaned(), std::vector<std::filesystem::path>{pool->file_starts()[0].work_dir});
}

TEST(ServicePool, FailedLoadStopsTheEarlyPoolAndKeepsThePrevious) {
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("three.pdf", fx::pages(3))).result);
    ASSERT_FALSE(h.open_and_wait(h.write_pdf("bad.pdf", fx::garbage())).result);
    EXPECT_EQ(pool->pipe_starts().size(), 2u);
    // The first pool is still the current one: its pending pages, late now, are rendered
    // here for generation 1 (the fake's first channel went with the second start).
    h.clock->advance(13s);
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(1), 1));
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(2), 1));
}

namespace {
// A pool whose first start waits until the test lets it go on.
class GatedPool : public FakePool {
public:
    std::promise<void> entered;
    std::shared_future<void> release;
    bool first = true;
    std::optional<Receiver<ThumbPoolResult>> spawn_pipes(const std::filesystem::path& pdf,
                                                         std::optional<std::vector<std::uint32_t>> pages,
                                                         std::uint32_t workers, std::uint32_t first_page) override {
        if (first) {
            first = false;
            entered.set_value();
            release.wait();
        }
        return FakePool::spawn_pipes(pdf, pages, workers, first_page);
    }
};
}  // namespace

TEST(ServicePool, OpenDuringASizeScanDropsTheScan) {
    auto pool = std::make_shared<GatedPool>();
    std::promise<void> go;
    pool->release = go.get_future().share();
    ServiceHarness h({}, pool);
    h.start();
    const auto a = h.write_pdf("a.pdf", fx::pages(30, fx::a4, false));
    const auto b = h.write_pdf("b.pdf", fx::pages(2, fx::letter));
    h.open(a);
    pool->entered.get_future().wait();
    h.open(b);  // queued before the first open has even loaded its document
    go.set_value();
    ASSERT_TRUE(h.recorder.wait_count<event::DocumentOpened>(2));
    ASSERT_TRUE(h.wait_for_file(thumb_cache_meta_path(h.thumb_cache, document_signature(b))));
    h.stop();
    EXPECT_FALSE(std::filesystem::exists(thumb_cache_meta_path(h.thumb_cache, document_signature(a))));
}

namespace {
// The strip's first screen as the UI would publish it, for one test.
struct FirstScreen {
    explicit FirstScreen(std::uint32_t pages) { thumb_first_screen_pages().store(pages); }
    ~FirstScreen() { thumb_first_screen_pages().store(0); }
};
}  // namespace

TEST(ServicePool, TheFirstScreenIsDrawnHereWhenAskedAndNeverWaitsForThePool) {
    FirstScreen screen(3);
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("seven.pdf", fx::pages(7))).result);
    ASSERT_EQ(pool->pipe_starts().size(), 1u);
    EXPECT_EQ(pool->pipe_starts()[0].first_page, 3u);  // the workers begin after the first screen

    // Pages 1 and 2 are not the pool's: asked for, they are drawn here at once.
    for (std::uint32_t p : {1u, 2u}) h.request_thumbnail(p, 1);
    for (std::uint32_t p : {1u, 2u}) {
        ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(p)));
        const auto got = h.recorder.page_images_for(thumbnail_key(p)).at(0);
        EXPECT_EQ(got.generation, 1u);
        EXPECT_EQ(got.image.height, 283u);
    }
    EXPECT_TRUE(h.recorder.has_line("[render] page 2 @ 200px -> 200x283 in 0 ms\n"));
    // A worker's copy of a first-screen page is dropped; the rest are still the pool's.
    ASSERT_TRUE(pool->deliver(1, solid_thumb(200, 283, 9)));
    h.request_thumbnail(4, 1);
    sync(h, 1);
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).size(), 1u);
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(4)).empty());
    for (std::uint32_t p = 3; p < 7; ++p) ASSERT_TRUE(pool->deliver(p, solid_thumb(200, 283, 4)));
    ASSERT_TRUE(h.recorder.wait_line("[pool] 4 thumbnail về cha sau 0 ms từ lúc mở\n"));
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(4)).at(0).image, solid_thumb(200, 283, 4));
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).size(), 1u);
}

TEST(ServicePool, TheFirstScreenIsClaimedFromFileWorkersAndLeftOutOfALatePool) {
    FirstScreen screen(3);
    {
        auto pool = std::make_shared<FakePool>();
        ServiceHarness h({{"QM_POOL_PIPE", "0"}}, pool);
        h.start();
        ASSERT_TRUE(h.open_and_wait(h.write_pdf("five.pdf", fx::pages(5))).result);
        ASSERT_EQ(pool->file_starts().size(), 1u);
        const auto work = pool->file_starts()[0].work_dir;
        for (std::uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(std::filesystem::exists(work / fmt::format("c{}", p))) << p;
        EXPECT_FALSE(std::filesystem::exists(work / "c3"));
    }
    {
        // A document within the first screen needs no worker: the early pool is stopped.
        auto pool = std::make_shared<FakePool>();
        ServiceHarness h({{"QM_POOL_PIPE", "0"}}, pool);
        h.start();
        ASSERT_TRUE(h.open_and_wait(h.write_pdf("three.pdf", fx::pages(3))).result);
        ASSERT_EQ(pool->file_starts().size(), 1u);
        EXPECT_EQ(pool->cleaned(), std::vector<std::filesystem::path>{pool->file_starts()[0].work_dir});
    }
    {
        // A known document missing pages 1 and 4: the late pool gets page 4 only.
        auto pool = std::make_shared<FakePool>();
        ServiceHarness h({}, pool);
        const auto path = h.write_pdf("five.pdf", fx::pages(5));
        const auto sig = document_signature(path);
        std::vector<PageSize> sizes(5, PageSize{595.f, 842.f});
        std::vector<PageLabel> labels;
        for (std::uint32_t p = 0; p < 5; ++p) labels.push_back(default_page_label(p));
        write_meta_cache_entry(h.thumb_cache, sig, 5, sizes, labels);
        for (std::uint32_t p : {0u, 2u, 3u})
            write_thumb_cache_entry(h.thumb_cache, sig, p, 200, 1, 1, solid_thumb(1, 1, 1).pixels);
        h.start();
        ASSERT_TRUE(h.open_and_wait(path).result);
        ASSERT_EQ(pool->pipe_starts().size(), 1u);
        EXPECT_EQ(pool->pipe_starts()[0].pages, std::optional(std::vector<std::uint32_t>{4u}));
        h.request_thumbnail(1, 1);
        ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(1)));
        EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).at(0).image.height, 283u);
    }
}

// The UI asks for its first screen only once its opening turn is over; the
// open sends it unasked, right behind the document, as the UI would ask for it
// (every page at page 0's aspect), and answers the UI's own first ask with
// nothing more.
TEST(ServicePool, TheFirstScreenGoesOutUnaskedRightBehindTheOpen) {
    // Page 0 is landscape: a portrait page asked at its aspect is cut to the landscape height.
    const std::vector<fx::PageSize> sizes = {fx::a4_landscape, fx::a4, fx::a4_landscape, fx::a4, fx::a4};
    std::vector<PageImage> asked;
    {
        ServiceHarness ref;
        ref.start();
        ASSERT_TRUE(ref.open_and_wait(ref.write_pdf("mixed.pdf", fx::pages(sizes))).result);
        sync(ref, 1);
        EXPECT_TRUE(ref.recorder.all<event::PageImage>().size() == 2u);  // nothing unasked without a published screen
        const float aspect = size_aspect({842.f, 595.f});
        for (std::uint32_t p = 0; p < 3; ++p) {
            send_render_request(ref.service, thumbnail_request(p, aspect, 1));
            ASSERT_TRUE(ref.recorder.wait_page_image(thumbnail_key(p)));
            asked.push_back(ref.recorder.page_images_for(thumbnail_key(p)).at(0).image);
        }
        EXPECT_LT(asked[1].width, 200u);
    }

    FirstScreen screen(3);
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    h.start();
    const auto path = h.write_pdf("mixed.pdf", fx::pages(sizes));
    h.open(path);
    // In order, right after the document: the opened event, then pages 0, 1 and 2.
    std::vector<std::string> order;
    ASSERT_TRUE(h.recorder.wait([&](const std::vector<RenderEvent>& events, const auto&) {
        order.clear();
        for (const auto& e : events) {
            if (std::holds_alternative<event::DocumentOpened>(e)) order.push_back("opened");
            if (const auto* image = std::get_if<event::PageImage>(&e))
                order.push_back(fmt::format("page {} gen {}", image->page, image->generation));
        }
        return order.size() >= 4;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"opened", "page 0 gen 1", "page 1 gen 1", "page 2 gen 1"}));
    for (std::uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(p)).at(0).image, asked[p]) << p;

    // The UI's own asks add nothing; page 3 stays the pool's.
    for (std::uint32_t p = 0; p < 4; ++p)
        send_render_request(h.service, thumbnail_request(p, size_aspect({842.f, 595.f}), 1));
    sync(h, 1);
    for (std::uint32_t p = 0; p < 3; ++p) EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(p)).size(), 1u) << p;
    EXPECT_TRUE(h.recorder.page_images_for(thumbnail_key(3)).empty());
    // Asked once more, a page is answered again, the same.
    send_render_request(h.service, thumbnail_request(1, size_aspect({842.f, 595.f}), 1));
    ASSERT_TRUE(h.recorder.wait([&](const std::vector<RenderEvent>& events, const auto&) {
        return std::count_if(events.begin(), events.end(), [](const RenderEvent& e) {
                   const auto* image = std::get_if<event::PageImage>(&e);
                   return image && image->key == thumbnail_key(1);
               }) == 2;
    }));
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).at(1).image, asked[1]);

    // Their disk-cache copies are written beside the drawing.
    const auto sig = document_signature(path);
    for (std::uint32_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(h.wait_for_file(thumb_cache_page_path(h.thumb_cache, sig, p, 200))) << p;
    }
    h.stop();
    for (std::uint32_t p = 0; p < 3; ++p) EXPECT_EQ(*read_thumb_cache_entry(h.thumb_cache, sig, p, 200), asked[p]) << p;
}

// Given a receiver for events that belong together, the open hands it the
// document and the first screen drawn with it in one call, in order; the
// event callback alone then gets none of them.
TEST(ServicePool, TheOpenedDocumentAndItsFirstScreenGoOutTogether) {
    for (const std::uint32_t published : {3u, 0u}) {
        FirstScreen screen(published);
        auto pool = std::make_shared<FakePool>();
        ServiceHarness h({}, pool);
        std::mutex mutex;
        std::vector<std::vector<std::string>> batches;
        const auto name = [](const RenderEvent& e) {
            if (std::holds_alternative<event::DocumentOpened>(e)) return std::string("opened");
            if (const auto* image = std::get_if<event::PageImage>(&e)) return fmt::format("page {}", image->page);
            return std::string("other");
        };
        h.events_together = [&](std::vector<RenderEvent> events) {
            std::vector<std::string> names;
            for (const auto& e : events) names.push_back(name(e));
            {
                std::lock_guard lock(mutex);
                batches.push_back(std::move(names));
            }
            for (auto& e : events) h.recorder.callback()(std::move(e));
        };
        h.start();
        h.open(h.write_pdf("five.pdf", fx::pages(5)));
        ASSERT_TRUE(h.recorder.wait_count<event::DocumentOpened>(1)) << published;
        sync(h, 1);
        std::lock_guard lock(mutex);
        const std::vector<std::vector<std::string>> expected =
            published ? std::vector<std::vector<std::string>>{{"opened", "page 0", "page 1", "page 2"}}
                      : std::vector<std::vector<std::string>>{{"opened"}};
        EXPECT_EQ(batches, expected) << published;
        // Answers to requests still go out one by one (the two of sync above).
        for (std::uint32_t p = 0; p < published; ++p)
            EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(p)).size(), 1u) << p;
    }
}

TEST(ServicePool, AKnownDocumentsFirstScreenComesFromTheDiskCacheWhereItCan) {
    FirstScreen screen(3);
    auto pool = std::make_shared<FakePool>();
    ServiceHarness h({}, pool);
    const auto path = write_known_document(h, "five.pdf", 5, {0u, 2u}, 7);
    h.start();
    h.open(path);
    for (std::uint32_t p = 0; p < 3; ++p) ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(p))) << p;
    for (std::uint32_t p : {0u, 2u}) EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(p)).at(0).image, solid_thumb(1, 1, 7)) << p;
    const auto drawn = h.recorder.page_images_for(thumbnail_key(1)).at(0);
    EXPECT_EQ(drawn.image.width, 200u);
    EXPECT_EQ(drawn.image.height, 283u);
    EXPECT_EQ(drawn.generation, 1u);
}
