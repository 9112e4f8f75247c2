/*
 * Checks what the service answers when documents are opened and pages or regions are requested:
 * the events, the log lines, the metadata on disk and the generation numbers. Each test starts its
 * own service, writes its fixture PDFs and waits for events through the recorder. To show that a
 * request got no answer, a test sends a good one after it and waits for that, which relies on
 * requests being served in order. The newest viewer sequence numbers are kept outside the service,
 * so tests set them before sending viewer requests.
 */
#include "qm/render/page_render.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/signature.hpp"
#include "service_harness.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm::render;
using namespace qm::render::testing;
namespace fx = qm::fixtures;

namespace {
// Gives n pages the A4 size in points.
std::vector<PageSize> a4_sizes(std::size_t n) { return std::vector<PageSize>(n, PageSize{595.f, 842.f}); }
}  // namespace

TEST(ServiceOpen, ColdOpenAnswersWithPageZeroSizeAndWritesMetadata) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("three.pdf", fx::pages(3));
    // Generation 0 means that nothing has been opened yet; the first open takes 1.
    EXPECT_EQ(current_generation(h.service), 0u);
    auto opened = h.open_and_wait(path);
    ASSERT_TRUE(opened.result) << opened.result.error();
    EXPECT_EQ(opened.result->generation, 1u);
    EXPECT_EQ(opened.result->page_count, 3u);
    EXPECT_EQ(opened.result->path, path);
    EXPECT_EQ(opened.result->page_sizes, a4_sizes(3));
    EXPECT_EQ(opened.result->page_labels, (std::vector<PageLabel>{{"P01", ""}, {"P02", ""}, {"P03", ""}}));
    EXPECT_EQ(opened.result->open_ms, 0u);  // the manual clock stands still

    const auto sig = document_signature(path);
    // The answer does not wait for the metadata of a document with several pages, so the file has
    // to be waited for.
    ASSERT_TRUE(h.wait_for_file(thumb_cache_meta_path(h.thumb_cache, sig)));
    auto meta = read_meta_cache_entry(h.thumb_cache, sig);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->page_count, 3u);
    EXPECT_EQ(meta->page_sizes, a4_sizes(3));

    // A uniform document sends no PageSizes.
    h.stop();
    // Read after the stop, when the service can no longer add an event, so an empty list is final.
    EXPECT_TRUE(h.recorder.all<event::PageSizes>().empty());
    // The lines are compared whole. Every time in them is 0 ms because the manual clock is not
    // moved.
    for (const char* line : {"[render] mở lạnh: sig 0 ms, spawn pool 0 ms, tới lúc nạp doc 0 ms\n",
                             "[render] nạp doc 0 ms (tới trước khổ trang), khổ trang 0 0 ms\n",
                             "[render] doc opened: 3 pages in 0 ms\n", "[render] thumb cache đĩa: 0 giữ, 3 render mới\n"})
        EXPECT_TRUE(h.recorder.has_line(line)) << line;
}

TEST(ServiceOpen, MixedSizesFollowAsPageSizes) {
    ServiceHarness h;
    h.start();
    // The first page is A4 and the others differ, so the size guessed for all pages is wrong for
    // two of them.
    const fx::PageSize sizes[] = {fx::a4, fx::letter, fx::a4_landscape};
    const auto path = h.write_pdf("mixed.pdf", fx::pages(sizes));
    auto opened = h.open_and_wait(path);
    ASSERT_TRUE(opened.result);
    // The open answer gives every page the size of page 0, which lets it go out before the other
    // pages are measured.
    EXPECT_EQ(opened.result->page_sizes, a4_sizes(3));
    // The measured sizes follow in an event of their own, with the generation of the open they
    // belong to.
    ASSERT_TRUE(h.recorder.wait_count<event::PageSizes>(1));
    auto page_sizes = h.recorder.all<event::PageSizes>().at(0);
    EXPECT_EQ(page_sizes.generation, 1u);
    EXPECT_EQ(page_sizes.page_sizes,
              (std::vector<PageSize>{{595.f, 842.f}, {612.f, 792.f}, {842.f, 595.f}}));
    auto meta = read_meta_cache_entry(h.thumb_cache, document_signature(path));
    ASSERT_TRUE(meta);  // written before the event
    EXPECT_EQ(meta->page_sizes, page_sizes.page_sizes);
}

// With one page, the size of page 0 is the whole list, so no later scan is needed to complete the
// metadata. The test reads the file right after the answer, without waiting for it.
TEST(ServiceOpen, OnePageDocumentWritesMetadataBeforeTheEvent) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("one.pdf", fx::pages(1, fx::letter));
    auto opened = h.open_and_wait(path);
    ASSERT_TRUE(opened.result);
    EXPECT_EQ(opened.result->page_sizes, (std::vector<PageSize>{{612.f, 792.f}}));
    EXPECT_TRUE(read_meta_cache_entry(h.thumb_cache, document_signature(path)).has_value());
}

TEST(ServiceOpen, FailedOpenKeepsThePreviousDocument) {
    ServiceHarness h;
    h.start();
    const auto good = h.write_pdf("good.pdf", fx::pages(2));
    ASSERT_TRUE(h.open_and_wait(good).result);

    // Each file fails to load for a different reason, yet the error text is the same for all of
    // them.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"garbage.pdf", fx::garbage()},
                 {"locked.pdf", fx::user_password_encrypted()},
                 {"empty.pdf", fx::empty_file()},
                 {"cut.pdf", fx::truncated()}};
    // Goes from 300 to 303, one step per case. It is also part of the key, so the wait cannot be
    // met by an image from an earlier case.
    std::uint32_t width = 300;
    for (const auto& c : cases) {
        auto failed = h.open_and_wait(h.write_pdf(c.name, c.bytes));
        ASSERT_FALSE(failed.result) << c.name;
        EXPECT_EQ(failed.result.error(), "nạp tài liệu thất bại");
        // The previous document still answers (a new width each time, so it is really rendered).
        const RenderKey key = placed_page_key(1, width);
        // Page 1 is the second page. The height limit of 10000 is never reached, so the image gets
        // exactly the requested width.
        h.request_page(1, width, 10000, key);
        ASSERT_TRUE(h.recorder.wait_page_image(key)) << c.name;
        EXPECT_EQ(h.recorder.page_images_for(key).at(0).image.width, width);
        ++width;
    }
    // This path was never written, so the open fails because there is no file at all.
    auto missing = h.open_and_wait((h.dir.path() / "nope.pdf").string());
    EXPECT_FALSE(missing.result);
}

// Opening a FIFO for reading normally blocks until a writer comes, and none does here. The service
// must therefore answer without getting stuck on it.
TEST(ServiceOpen, FifoIsAFailedOpenAndNeverHoldsTheService) {
    ServiceHarness h;
    h.start();
    const auto good = h.write_pdf("good.pdf", fx::pages(2));
    ASSERT_TRUE(h.open_and_wait(good).result);
    const auto fifo = h.dir.path() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    h.open(fifo.string());
    // The good document gave the first answer, so the FIFO's answer is the second.
    const bool answered = h.recorder.wait_count<event::DocumentOpened>(2);
    if (!answered) {
        // Release a reader stuck on the FIFO so that the failure is reported rather than hung.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once if nobody is reading the FIFO, so there may be no
        // descriptor to close.
        if (fd >= 0) ::close(fd);
    }
    ASSERT_TRUE(answered);
    auto failed = h.recorder.all<event::DocumentOpened>().at(1);
    ASSERT_FALSE(failed.result);
    EXPECT_EQ(failed.result.error(), "nạp tài liệu thất bại");
    // The document opened before the FIFO must still be there and be drawn.
    const RenderKey key = placed_page_key(1, 1);
    h.request_page(1, 300, 10000, key);
    ASSERT_TRUE(h.recorder.wait_page_image(key));
}

TEST(ServiceOpen, PageImagesHaveTheRequestedSizeAndAreCached) {
    ServiceHarness h;
    h.start();
    const fx::PageSize sizes[] = {fx::a4, fx::a4_landscape};
    const auto path = h.write_pdf("two.pdf", fx::pages(sizes));
    ASSERT_TRUE(h.open_and_wait(path).result);
    // Limited by the width: 400 * 842 / 595 is 566.05, which gives 566 rows.
    h.request_page(0, 400, 10000, placed_page_key(0, 1));
    // A landscape page 400 wide would need about 283 rows, so the limit of 100 decides and the
    // width becomes 100 * 842 / 595 = 141.5, rounded to 142.
    h.request_page(1, 400, 100, placed_page_key(0, 2));  // limited by the height
    // Waiting for the second image is enough, as the first request is served before it.
    ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(0, 2)));
    auto a = h.recorder.page_images_for(placed_page_key(0, 1)).at(0);
    EXPECT_EQ(a.image.width, 400u);
    EXPECT_EQ(a.image.height, 566u);
    EXPECT_EQ(a.requested_width, 400u);
    EXPECT_EQ(a.generation, 1u);
    EXPECT_EQ(a.page, 0u);
    EXPECT_EQ(a.image.pixels.size(), 400u * 566u * 4u);
    EXPECT_EQ(a.image.pixels[3], 255);  // opaque
    auto b = h.recorder.page_images_for(placed_page_key(0, 2)).at(0);
    EXPECT_EQ(b.image.height, 100u);
    EXPECT_EQ(b.image.width, 142u);

    // The same (page, width) again comes from the memory cache: no new render line.
    const auto renders = h.recorder.count_lines_starting("[render] page 0 @ 400px");
    EXPECT_EQ(renders, 1u);
    // The key is new but page and width are the same, which shows that the cache does not look at
    // the key.
    h.request_page(0, 400, 10000, placed_page_key(5, 5));
    ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(5, 5)));
    EXPECT_EQ(h.recorder.count_lines_starting("[render] page 0 @ 400px"), 1u);
    EXPECT_EQ(h.recorder.page_images_for(placed_page_key(5, 5)).at(0).image, a.image);
    EXPECT_TRUE(h.recorder.has_line("[render] page 0 @ 400px -> 400x566 in 0 ms\n"));
}

TEST(ServiceOpen, RenderFailureWritesItsLineAndSendsNothing) {
    ServiceHarness h;
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("two.pdf", fx::pages(2))).result);
    // Pages count from 0, so page 7 does not exist in a document of two.
    h.request_page(7, 300, 1000, placed_page_key(0, 7));
    h.request_page(1, 300, 1000, placed_page_key(0, 8));  // served after the failed one
    ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(0, 8)));
    EXPECT_TRUE(h.recorder.page_images_for(placed_page_key(0, 7)).empty());
    // The failure is seen in the log alone; no event tells the requester about it.
    EXPECT_EQ(h.recorder.count_lines_starting("[render] page 7 render failed: "), 1u);
}

TEST(ServiceOpen, StaleViewerRequestsGetNoAnswer) {
    ServiceHarness h;
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("two.pdf", fx::pages(2))).result);
    // With 5 as the newest number, the viewer requests numbered 4 and 3 are stale.
    newest_viewer_page_seq().store(5);
    h.request_page(0, 300, 1000, viewer_page_key(4));
    // A direct page request follows the same rule as an ordinary one.
    send_render_request(h.service, request::DirectPageImage{0, 310, 1000, viewer_page_key(3), 1});
    // A number equal to the newest is not stale, so this one is answered and marks the end of the
    // wait.
    h.request_page(0, 320, 1000, viewer_page_key(5));
    ASSERT_TRUE(h.recorder.wait_page_image(viewer_page_key(5)));
    EXPECT_TRUE(h.recorder.page_images_for(viewer_page_key(4)).empty());
    EXPECT_TRUE(h.recorder.page_images_for(viewer_page_key(3)).empty());
    // Sets the shared counter back, so that low sequence numbers are not stale for tests run later
    // in the same process.
    newest_viewer_page_seq().store(0);
}

TEST(ServiceOpen, GenerationsAreEchoedAndCountUp) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("two.pdf", fx::pages(2));
    // A request sent before any Open carries generation 0; with no document it gets no answer.
    h.request_page(0, 300, 1000, placed_page_key(9, 9));
    ASSERT_TRUE(h.open_and_wait(path).result);
    // Opening the same path again still counts as a new open and takes the next generation.
    auto second = h.open_and_wait(path);
    ASSERT_TRUE(second.result);
    EXPECT_EQ(second.result->generation, 2u);
    EXPECT_EQ(current_generation(h.service), 2u);
    // An answer echoes the request's generation, even an old one; dropping it is the UI's rule.
    send_render_request(h.service, request::PageImage{1, 250, 1000, placed_page_key(1, 1), 1});
    ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(1, 1)));
    EXPECT_EQ(h.recorder.page_images_for(placed_page_key(1, 1)).at(0).generation, 1u);
    // By now a later request has been answered, so the one sent before the first open would have
    // been answered too if it were going to be.
    EXPECT_TRUE(h.recorder.page_images_for(placed_page_key(9, 9)).empty());
}

TEST(ServiceOpen, RegionWithoutPageBufferIsDrawnFromThePdf) {
    ServiceHarness h;
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("one.pdf", fx::pages(1))).result);
    // Makes the region below the newest one, so it is not dropped as stale.
    newest_viewer_region_seq().store(1);
    // The window runs from 0, 0 to 1, 1, which is the whole page, drawn at 100 by 141 pixels for
    // generation 1.
    send_render_request(h.service, request::Region{0, 0, 0, 1, 1, 100, 141, viewer_region_key(1), 1});
    ASSERT_TRUE(h.recorder.wait_count<event::RegionImage>(1));
    h.stop();
    const auto regions = h.recorder.all<event::RegionImage>();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].from_pdf, 1);
    EXPECT_EQ(regions[0].width, 100u);
    EXPECT_EQ(regions[0].height, 141u);
    EXPECT_EQ(regions[0].pixels.size(), 100u * 141 * 4);
    // Running without a page buffer is a normal state and is not reported as a failure.
    EXPECT_TRUE(h.recorder.all<event::BufferUnavailable>().empty());
}

TEST(ServiceOpen, RegionIsDrawnHereOnceThePageBufferReportsItCannotServe) {
    ServiceHarness h;
    // The test keeps the receiving end, so it can read afterwards what the service sent to the
    // buffer.
    auto [tx, rx] = make_channel<BufferRequest>();
    EventCallback buffer_events;
    // Plays a page buffer that starts well: it keeps the event callback so the test can report a
    // failure later, and returns a sender so the service takes the buffer as running.
    h.start_page_buffer = [&, tx = tx](EventCallback events, Sender<RenderRequest>) mutable {
        buffer_events = std::move(events);
        return std::optional<Sender<BufferRequest>>(tx);
    };
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("one.pdf", fx::pages(1))).result);
    // Sent before the region request, so the service already knows that the buffer cannot serve
    // when the region arrives.
    buffer_events(event::BufferUnavailable{"no workers"});
    newest_viewer_region_seq().store(2);
    send_render_request(h.service, request::Region{0, 0.25, 0.25, 0.75, 0.75, 60, 80, viewer_region_key(2), 1});
    ASSERT_TRUE(h.recorder.wait_count<event::RegionImage>(1));
    h.stop();
    // A from_pdf of 1 shows that the region was drawn from the document and not cut from a buffer.
    EXPECT_EQ(h.recorder.all<event::RegionImage>().at(0).from_pdf, 1);
    // The buffer got the document, never the region.
    while (auto m = rx.try_receive()) EXPECT_FALSE(std::holds_alternative<buffer::Region>(*m));
}

TEST(ServiceOpen, ZeroPageDocument) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("zero.pdf", fx::pages(0));
    auto opened = h.open_and_wait(path);
    // The engine opens a document without pages; the window says it has none.
    ASSERT_TRUE(opened.result) << "a document without pages must open";
    // No page means no size and no label, so both lists are empty rather than holding a default
    // entry.
    EXPECT_EQ(opened.result->page_count, 0u);
    EXPECT_TRUE(opened.result->page_sizes.empty());
    EXPECT_TRUE(opened.result->page_labels.empty());
    // Written with 0 pages, which the reader then ignores.
    auto bytes = std::filesystem::file_size(thumb_cache_meta_path(h.thumb_cache, document_signature(path)));
    EXPECT_EQ(bytes, 4u);
}

TEST(ServiceOpen, QuickPreviewKeyIsConsumedByItsFirstRequest) {
    ServiceHarness h;
    h.start();
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("one.pdf", fx::pages(1))).result);
    const RenderKey key = placed_page_key(4, 4);
    // The key must be registered before its request is sent, as that request is the one that uses
    // it up.
    add_preview_key(key);
    h.request_page(0, 300, 10000, key);
    ASSERT_TRUE(h.recorder.wait_page_image(key));
    auto preview = h.recorder.page_images_for(key).at(0);
    // A requested width of 0 marks a preview, so it cannot be taken for the full image of that
    // width.
    EXPECT_EQ(preview.requested_width, 0u);
    EXPECT_EQ(preview.image.width, 300u);  // rendered at 600 and halved
    // At 600 wide the page is 600 * 842 / 595 = 849 rows high, and halving drops the odd row. A
    // full render at 300 gives 424.5, rounded to 425, so the height tells the two apart.
    EXPECT_EQ(preview.image.height, 424u);  // 849 / 2
    EXPECT_TRUE(h.recorder.has_line("[render] page 0 @ 300px (xem trước) -> 300x424 in 0 ms\n"));

    h.request_page(0, 300, 10000, key);  // the key is used up: a full render, then cached
    h.request_page(0, 300, 10000, key);
    // The three answers share one key, so waiting for an image with that key would end at the
    // preview. Counting to three waits for the preview, the full render and the cached copy.
    ASSERT_TRUE(h.recorder.wait([&](const std::vector<RenderEvent>& events, const auto&) {
        return std::count_if(events.begin(), events.end(), [&](const RenderEvent& e) {
                   auto* p = std::get_if<event::PageImage>(&e);
                   return p && p->key == key;
               }) >= 3;
    }));
    auto images = h.recorder.page_images_for(key);
    EXPECT_EQ(images[1].requested_width, 300u);
    EXPECT_EQ(images[1].image.height, 425u);
    // The preview was not put in the cache as the image for this width: the second answer is a
    // full render, and the third repeats it.
    EXPECT_EQ(images[2].image, images[1].image);
    // The preview's line has its own mark between the width and the arrow, so this prefix counts
    // only the full render.
    EXPECT_EQ(h.recorder.count_lines_starting("[render] page 0 @ 300px -> "), 1u);
}
