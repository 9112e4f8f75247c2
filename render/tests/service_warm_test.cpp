/*
 * Checks what the render service does when the disk cache already knows a document: the open is
 * announced from the stored metadata and thumbnails, and the file itself is loaded afterwards by a
 * document thread that draws the page requests queued behind it. The warm tests first put a
 * document in the cache, usually through a cold open in fill_cache, then open it again and tell
 * from events and log lines which way was taken. Generations count the opens of one service, so
 * answers to an earlier open can be told from later ones under the same key. The closing test
 * covers routing instead: which requests go to a running page buffer and which the service answers
 * itself.
 */
#include "qm/pdf/engine.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/signature.hpp"
#include "qm/fixtures/read_file.hpp"
#include "service_harness.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <fstream>

using namespace qm::render;
using namespace qm::render::testing;
namespace fx = qm::fixtures;

namespace {

// Cold-opens the file and asks for every thumbnail, so the disk cache holds the document.
void fill_cache(ServiceHarness& h, const std::string& path, std::uint32_t pages) {
    auto opened = h.open_and_wait(path);
    ASSERT_TRUE(opened.result);
    // Thumbnail keys carry no document, so the waits below also match the generation. A harness
    // that fills the cache for two files already holds thumbnail_key(0) from the first when the
    // second is filled.
    const auto generation = opened.result->generation;
    for (std::uint32_t p = 0; p < pages; ++p) h.request_thumbnail(p, generation);
    for (std::uint32_t p = 0; p < pages; ++p) ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(p), generation));
    // The thumbnails can arrive before the metadata is on disk. Opening another document too early
    // would drop the size scan that leads to this file, and the next open of this path would not
    // be warm.
    ASSERT_TRUE(h.wait_for_file(thumb_cache_meta_path(h.thumb_cache, document_signature(path))));
}

}  // namespace

TEST(ServiceWarm, SecondOpenIsAnsweredFromTheDiskCache) {
    ServiceHarness h;
    h.start();
    // The letter page in the middle tells its cached size and picture from its A4 neighbours: at
    // width 200 it is 259 high (200 × 792 / 612 = 258.8), an A4 page 283.
    const fx::PageSize sizes[] = {fx::a4, fx::letter, fx::a4};
    const auto path = h.write_pdf("deck.pdf", fx::pages(sizes));
    fill_cache(h, path, 3);
    ASSERT_TRUE(h.recorder.wait_count<event::PageSizes>(1));

    auto warm = h.open_and_wait(path);
    ASSERT_TRUE(warm.result);
    EXPECT_EQ(warm.result->open_ms, 0u);
    EXPECT_EQ(warm.result->generation, 2u);
    EXPECT_EQ(warm.result->page_count, 3u);
    // All the sizes are in the opened event itself, taken from the stored metadata, as the file
    // has not been loaded at this point. Labels count from one, so index 1 is "P02".
    EXPECT_EQ(warm.result->page_sizes, (std::vector<PageSize>{{595.f, 842.f}, {612.f, 792.f}, {595.f, 842.f}}));
    EXPECT_EQ(warm.result->page_labels.at(1), (PageLabel{"P02", ""}));
    EXPECT_TRUE(h.recorder.has_line("[render] opened TU CACHE: 3 pages (doc nap nen sau)\n"));
    EXPECT_TRUE(h.recorder.has_line("[render] mở: sig 0 ms, meta+kiểm cache 0 ms (tổng từ sig)\n"));
    EXPECT_EQ(h.recorder.count_lines_starting("[render] doc opened: "), 1u);  // only the cold one
    EXPECT_EQ(h.recorder.count_lines_starting("[render] mở lạnh"), 1u);

    // Sent right behind the Open: the document thread answers it once its background load is done.
    const RenderKey key = placed_page_key(0, 1);
    h.request_page(0, 300, 10000, key);
    ASSERT_TRUE(h.recorder.wait_page_image(key));
    auto image = h.recorder.page_images_for(key).at(0);
    EXPECT_EQ(image.generation, 2u);
    EXPECT_EQ(image.image.width, 300u);
    // The width decides here: 300 × 842 / 595 = 424.5, rounded to 425, far below the height limit
    // of 10000.
    EXPECT_EQ(image.image.height, 425u);
    EXPECT_TRUE(h.recorder.has_line(
        fmt::format("[render] doc nền nạp xong gen2 sau 0 ms (sig {:016x})\n", document_signature(path))));
    // The document thread logs its drawing as "nen: page", so these lines are not among the
    // "[render] page " lines counted below.
    EXPECT_TRUE(h.recorder.has_line("[render] nen: page 0 @ 300px -> 300x425 trong 0 ms\n"));

    // Thumbnails come from the caches, without rendering.
    const auto renders = h.recorder.count_lines_starting("[render] page ");
    h.request_thumbnail(1, 2);
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(1), 2));
    // The cold open's picture is recorded under the same key with generation 1, hence back() for
    // the newest.
    EXPECT_EQ(h.recorder.page_images_for(thumbnail_key(1)).back().image.height, 259u);
    EXPECT_EQ(h.recorder.count_lines_starting("[render] page "), renders);

    // A width-200 request with a slide key is routed like any other, to the document thread.
    h.request_page(2, 200, 1000, placed_page_key(3, 3));
    ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(3, 3)));
    EXPECT_EQ(h.recorder.page_images_for(placed_page_key(3, 3)).at(0).image.width, 200u);
}

// The memory cache finds a picture by page and width, without the document, so page 0 at 300 px is
// the same entry for both files. Their page sizes tell the pictures apart: 425 high for A4, 388
// for letter (300 × 792 / 612 = 388.2).
TEST(ServiceWarm, PageRenderedForThePreviousDocumentIsNotCachedForTheNextOne) {
    ServiceHarness h;
    h.start();
    const fx::PageSize a4[] = {fx::a4};
    const fx::PageSize letter[] = {fx::letter};
    const auto first = h.write_pdf("first.pdf", fx::pages(a4));
    const auto second = h.write_pdf("second.pdf", fx::pages(letter));
    fill_cache(h, first, 1);
    fill_cache(h, second, 1);

    auto warm_first = h.open_and_wait(first);
    ASSERT_TRUE(warm_first.result);
    const auto first_gen = warm_first.result->generation;
    // The space after the number keeps gen3 from also matching gen30.
    const auto loaded = fmt::format("[render] doc nền nạp xong gen{} ", first_gen);
    ASSERT_TRUE(h.recorder.wait([&](const auto&, const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(loaded); });
    }));

    // The document thread starts this render and finishes it only after the next open cleared the cache.
    const RenderKey old_key = placed_page_key(0, 1);
    {
        // Holding the engine lock keeps the document thread from finishing the old page while the
        // second open goes through. That open must be warm to complete under the lock, which is
        // why fill_cache ran for both files.
        std::lock_guard engine(qm::pdf::pdf_engine_lock());
        h.request_page(0, 300, 10000, old_key);
        ASSERT_TRUE(h.open_and_wait(second).result);  // warm: no engine work
    }
    // The late picture is still delivered, under the generation it was asked for; it just must not
    // be stored for the next document.
    ASSERT_TRUE(h.recorder.wait_page_image(old_key, first_gen));
    EXPECT_EQ(h.recorder.page_images_for(old_key).at(0).image.height, 425u);

    const RenderKey new_key = placed_page_key(0, 2);
    h.request_page(0, 300, 10000, new_key);
    ASSERT_TRUE(h.recorder.wait_page_image(new_key));
    EXPECT_EQ(h.recorder.page_images_for(new_key).at(0).image.height, 388u);  // the letter page, not the A4 one
}

TEST(ServiceWarm, FailedBackgroundLoadLeavesNoEarlierDocumentToAnswer) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("deck.pdf", fx::pages(1));
    fill_cache(h, path, 1);
    const auto sig = document_signature(path);
    auto wait_loaded = [&](std::uint64_t generation) {
        const auto line = fmt::format("[render] doc nền nạp xong gen{} ", generation);
        return h.recorder.wait([&](const auto&, const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(line); });
        });
    };
    // This leaves deck.pdf loaded in the document thread, so there is an earlier document that
    // could wrongly answer for page 0 after the failed load.
    auto first = h.open_and_wait(path);
    ASSERT_TRUE(first.result);
    ASSERT_TRUE(wait_loaded(first.result->generation));

    // Announced from the cache under the hint, but the file itself does not load.
    const auto broken = h.dir.path() / "broken.pdf";
    {
        std::ofstream out(broken);
        out << "not a pdf";
    }
    const auto before = h.recorder.all<event::DocumentOpened>().size();
    // The hint stands in for the file's own signature, so deck.pdf's entries are found and the
    // open is announced as a success before broken.pdf has been read.
    send_open_document_request_with_hint(h.service, broken.string(), sig);
    ASSERT_TRUE(h.recorder.wait_count<event::DocumentOpened>(before + 1));
    ASSERT_TRUE(h.recorder.all<event::DocumentOpened>().back().result);
    const RenderKey key = placed_page_key(0, 7);
    h.request_page(0, 300, 10000, key);

    // The document thread takes its messages in order: once the next load is done, the request was handled.
    auto again = h.open_and_wait(path);
    ASSERT_TRUE(again.result);
    ASSERT_TRUE(wait_loaded(again.result->generation));
    EXPECT_TRUE(h.recorder.has_line("[render] doc nền nạp lỗi\n"));
    EXPECT_TRUE(h.recorder.page_images_for(key).empty());
}

TEST(ServiceWarm, ThumbnailWhoseEntryTurnedBadIsDrawnByTheDocumentThread) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("deck.pdf", fx::pages(2));
    fill_cache(h, path, 2);
    // Still listed under its name, so the open is warm, but no longer readable as an entry.
    std::filesystem::resize_file(thumb_cache_page_path(h.thumb_cache, document_signature(path), 1, 200), 8);
    auto warm = h.open_and_wait(path);
    ASSERT_TRUE(warm.result);
    // A cold open would draw the page anyway, so the test only means something if this one was
    // warm.
    ASSERT_EQ(warm.result->open_ms, 0u);
    const auto generation = warm.result->generation;
    h.request_thumbnail(1, generation);
    ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(1), generation));
    auto image = h.recorder.page_images_for(thumbnail_key(1)).back();
    EXPECT_EQ(image.requested_width, 200u);
    EXPECT_EQ(image.image.width, 200u);
    // The full A4 height shows a fresh drawing: 200 × 842 / 595 = 283.
    EXPECT_EQ(image.image.height, 283u);
}

TEST(ServiceWarm, DocumentThreadDropsStaleViewerRequestsEvenWhenCached) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("deck.pdf", fx::pages(2));
    fill_cache(h, path, 2);
    ASSERT_TRUE(h.open_and_wait(path).result);
    // This number is shared with the service, not owned by the harness. A viewer request numbered
    // below it is stale and dropped; an equal one is answered.
    newest_viewer_page_seq().store(3);
    h.request_page(1, 500, 10000, viewer_page_key(3));  // rendered and cached as (1, 500)
    ASSERT_TRUE(h.recorder.wait_page_image(viewer_page_key(3)));
    newest_viewer_page_seq().store(9);
    h.request_page(1, 500, 10000, viewer_page_key(8));  // stale, although (1, 500) is cached
    // Request 9 follows 8 through the same queue, so once its picture is out, 8 has been dealt
    // with and its missing answer is final.
    h.request_page(1, 500, 10000, viewer_page_key(9));
    ASSERT_TRUE(h.recorder.wait_page_image(viewer_page_key(9)));
    EXPECT_TRUE(h.recorder.page_images_for(viewer_page_key(8)).empty());
    // One drawing serves both answers: request 3 made it, request 9 got it from the cache.
    EXPECT_EQ(h.recorder.count_lines_starting("[render] nen: page 1 @ 500px"), 1u);
    // Put back to 0 because the value outlives this test's service.
    newest_viewer_page_seq().store(0);
}

TEST(ServiceWarm, ANewServiceFindsTheCacheOfAnEarlierOne) {
    ServiceHarness first;
    first.start();
    const auto path = first.write_pdf("deck.pdf", fx::pages(2));
    fill_cache(first, path, 2);
    first.stop();

    ServiceHarness second;
    // Set before start(), so that the new service opens its first document with the earlier cache.
    // The first harness stays in scope, since the document was written through it.
    second.thumb_cache = first.thumb_cache;
    second.start();
    auto warm = second.open_and_wait(path);
    ASSERT_TRUE(warm.result);
    EXPECT_EQ(warm.result->generation, 1u);
    EXPECT_TRUE(second.recorder.has_line("[render] opened TU CACHE: 2 pages (doc nap nen sau)\n"));
}

TEST(ServiceWarm, MissingEntryMakesTheOpenCold) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("deck.pdf", fx::pages(3));
    fill_cache(h, path, 3);
    // One missing thumbnail out of three is enough for a cold open, although the metadata is still
    // there. The two remaining entries are kept, and only page 1 counts as new.
    std::filesystem::remove(thumb_cache_page_path(h.thumb_cache, document_signature(path), 1, 200));
    auto again = h.open_and_wait(path);
    ASSERT_TRUE(again.result);
    EXPECT_EQ(h.recorder.count_lines_starting("[render] mở lạnh"), 2u);
    EXPECT_TRUE(h.recorder.has_line("[render] thumb cache đĩa: 2 giữ, 1 render mới\n"));
}

TEST(ServiceWarm, SignatureHintChoosesTheCacheEntries) {
    ServiceHarness h;
    h.start();
    const auto original = h.write_pdf("deck.pdf", fx::pages(2));
    fill_cache(h, original, 2);
    const auto merged = h.write_pdf("merged.pdf", fx::pages(2));  // same content, its own signature
    // The second entry is the modification time. Changing it gives the copy another signature
    // despite equal content; otherwise the open would be warm even without the hint.
    struct timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, merged.c_str(), times, 0), 0);
    ASSERT_NE(document_signature(merged), document_signature(original));
    send_open_document_request_with_hint(h.service, merged, document_signature(original));
    ASSERT_TRUE(h.recorder.wait_count<event::DocumentOpened>(2));
    auto warm = h.recorder.all<event::DocumentOpened>().at(1);
    ASSERT_TRUE(warm.result);
    // The hint selects cache entries only; the document announced is the file that was asked for.
    EXPECT_EQ(warm.result->path, merged);
    EXPECT_TRUE(h.recorder.has_line("[render] opened TU CACHE: 2 pages (doc nap nen sau)\n"));
}

TEST(ServiceWarm, PrefetchFillsMemoryWithTheFirst200Pages) {
    ServiceHarness h;
    const auto path = h.write_pdf("long.pdf", fx::pages(500, fx::a4, false));
    const auto sig = document_signature(path);
    std::vector<PageSize> sizes(500, PageSize{595.f, 842.f});
    std::vector<PageLabel> labels;
    for (std::uint32_t p = 0; p < 500; ++p) {
        labels.push_back(default_page_label(p));
        // The entry is filed under the requested width of 200, whatever the picture's real size,
        // so 1 × 1 pictures are enough for 500 pages.
        write_thumb_cache_entry(h.thumb_cache, sig, p, 200, 1, 1, solid_thumb(1, 1, 5).pixels);
    }
    write_meta_cache_entry(h.thumb_cache, sig, 500, sizes, labels);
    h.start();
    auto warm = h.open_and_wait(path);
    ASSERT_TRUE(warm.result);
    EXPECT_EQ(warm.result->open_ms, 0u);
    // Prefetching goes on after the open is announced, so the cache is polled, for a minute or
    // more if need be. Stopping the service before the checks keeps the contents still while they
    // are read.
    for (int i = 0; i < 60000 && h.page_cache->size() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    h.stop();
    EXPECT_EQ(h.page_cache->size(), 200u);
    for (std::uint32_t p = 0; p < 500; ++p) EXPECT_EQ(h.page_cache->contains(p, 200), p < 200) << p;
}

TEST(ServiceBuffer, RequestsGoToThePageBufferWhenItRuns) {
    // Only the exact text "0" turns the buffer off; unset, empty, "00" and "false" all leave it
    // on.
    struct Case {
        std::optional<std::string> qm_buf;
        bool started;
    } cases[] = {{std::nullopt, true}, {"0", false}, {"00", true}, {"false", true}, {"", true}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (c.qm_buf) env["QM_BUF"] = *c.qm_buf;
        ServiceHarness h(env);
        auto [tx, rx] = make_channel<BufferRequest>();
        bool called = false;
        // The hook takes the buffer's place: the service gets a sender, and the test reads at the
        // other end what would have reached the buffer.
        h.start_page_buffer = [&, tx = tx](EventCallback, Sender<RenderRequest>) mutable {
            called = true;
            return std::optional<Sender<BufferRequest>>(tx);
        };
        tx.reset();
        h.start();
        EXPECT_EQ(called, c.started) << c.qm_buf.value_or("(unset)");
        if (!c.started) continue;

        const auto path = h.write_pdf("two.pdf", fx::pages(2));
        ASSERT_TRUE(h.open_and_wait(path).result);
        auto set_doc = rx.receive();
        ASSERT_TRUE(set_doc);
        auto* sd = std::get_if<buffer::SetDocument>(&*set_doc);
        ASSERT_TRUE(sd);
        EXPECT_EQ(sd->signature, document_signature(path));
        // The file as opened, by a name that still names it once another file takes its name.
        EXPECT_TRUE(std::filesystem::equivalent(sd->path, path));
        // Read before the rename, which replaces the file under this name with a one-page one.
        const std::string opened = fx::slurp(path);
        const auto other = h.write_pdf("other.pdf", fx::pages(1));
        std::filesystem::rename(other, path);
        EXPECT_EQ(fx::slurp(sd->path), opened);

        h.request_page(1, 201, 500, thumbnail_key(1));     // not exactly 200: the buffer's
        h.request_page(1, 640, 500, placed_page_key(2, 9)); // the buffer's
        h.request_page(0, 200, 500, thumbnail_key(0));     // a thumbnail: never the buffer's
        send_render_request(h.service, request::Region{1, 0.1, 0.2, 0.3, 0.4, 50, 60, viewer_region_key(4), 1});
        ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(0)));
        // The requests arrive in the order sent. Had the page 0 thumbnail been routed here too, it
        // would come third and the Region check would fail.
        auto first = rx.receive();
        auto second = rx.receive();
        auto third = rx.receive();
        ASSERT_TRUE(first && second && third);
        auto* a = std::get_if<buffer::PageImage>(&*first);
        auto* b = std::get_if<buffer::PageImage>(&*second);
        auto* r = std::get_if<buffer::Region>(&*third);
        ASSERT_TRUE(a && b && r);
        EXPECT_EQ(a->width, 201u);
        EXPECT_EQ(b->key, placed_page_key(2, 9));
        EXPECT_EQ(b->height, 500u);
        EXPECT_EQ(r->x1, 0.3);
        EXPECT_EQ(r->width, 50u);
        EXPECT_EQ(r->key, viewer_region_key(4));
        // A direct render handed back by the buffer is rendered here.
        send_render_request(h.service, request::DirectPageImage{1, 333, 1000, placed_page_key(2, 10), 1});
        ASSERT_TRUE(h.recorder.wait_page_image(placed_page_key(2, 10)));
        // The width is kept because the page is about 471 high, within the limit of 1000. Page 1
        // exists only in the file as opened, not in the one-page file that now has its name.
        EXPECT_EQ(h.recorder.page_images_for(placed_page_key(2, 10)).at(0).image.width, 333u);
    }
}
