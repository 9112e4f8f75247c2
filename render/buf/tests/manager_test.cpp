// The page buffer manager: serving from tiles, scheduling, worker failures,
// pausing, capacity, folders and the export's region reader.
#include "qm/fixtures/listing_fault.hpp"
#include "manager_harness.hpp"

#include "qm/buf/folders.hpp"
#include "qm/render/protocol.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <fstream>
#include <map>
#include <set>
#include <utility>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;
using qm::fixtures::ListingFault;
using qm::fixtures::listing_failures;
using render::placed_page_key;
using render::viewer_page_key;

namespace {

// A placed-page key, of the kind is_slide_item_key accepts. Tests that expect a quick render ask
// with this key, while viewer_page_key is used where a direct request must have another cause.
const render::RenderKey k_slide = placed_page_key(0, 7);

} // namespace

// The quick render is at most 1024 wide, and its height is the request's height scaled by the same
// factor, rounded down, plus 1. For 2000 x 1414 that is 1414 x 1024 / 2000 = 723.97, so 723 + 1 =
// 724. A request narrower than 1024 keeps its width and still gains the extra row, as 640 x 480
// does with 481.
TEST(PageBufferRules, QuickRenderAndServeBoxes) {
    struct Case {
        std::uint32_t w, h;
        QuickSize quick;
    } quick[] = {{2000, 1414, {1024, 724}}, {1024, 100, {1024, 101}}, {640, 480, {640, 481}}, {1, 1, {1, 2}}};
    for (const auto& c : quick) EXPECT_EQ(quick_render_size(c.w, c.h), c.quick) << c.w << "x" << c.h;
    // A 5000 x 5000 request on a 3000 x 4000 level: box 4500 x 5000 (the image then is 3750 x 5000).
    EXPECT_EQ(serve_box(3000, 4000, 5000, 5000), (QuickSize{4500, 5000}));
    // The 1.5 limit holds for each side on its own. The width of 1000 is below 1.5 x 2048 and
    // stays, while the height of 8000 is cut to 1.5 x 1448 = 2172.
    EXPECT_EQ(serve_box(2048, 1448, 1000, 8000), (QuickSize{1000, 2172}));
    // 1.5 x 0xF0000000 does not fit in 32 bits. A product that wrapped would come out smaller than
    // the request and cut the width, so getting the full 0xFFFFFFFF back shows that the limit is
    // worked out in a wider type.
    EXPECT_EQ(serve_box(0xF0000000u, 10, 0xFFFFFFFFu, 1), (QuickSize{0xFFFFFFFFu, 1}));

    // Keys of slide items are told apart from the viewer's pages, its regions and the thumbnails
    // by the key value alone. A key made with 0xFFFFFFFC as its first part counts as a slide item
    // too.
    EXPECT_TRUE(is_slide_item_key(placed_page_key(3, 9)));
    EXPECT_TRUE(is_slide_item_key(render::make_key(0xFFFFFFFC, 1)));
    EXPECT_FALSE(is_slide_item_key(viewer_page_key(1)));
    EXPECT_FALSE(is_slide_item_key(render::viewer_region_key(1)));
    EXPECT_FALSE(is_slide_item_key(render::thumbnail_key(1)));
}

TEST(PageBufferRules, RegionNeeds) {
    // w0 and w1 are the widths of levels 0 and 1, empty while a level has no tiles. The deciding
    // ratio is the wanted width over the level's width across the crop: 3000 / (0.25 x 7680) =
    // 1.5625 is past the limit of 1.5, and 2880 / 1920 is just on it.
    struct Case {
        std::optional<std::uint32_t> w0, w1;
        double x0, x1;
        std::uint32_t width;
        RegionNeed need;
    } cases[] = {
        {4096, 7680, 0.25, 0.5, 3000, RegionNeed::region_render},  // 1.5625
        {4096, 7680, 0.25, 0.5, 2880, RegionNeed::tiles},          // exactly 1.5
        {4096, std::nullopt, 0, 0.5, 4000, RegionNeed::level1},    // about 1.04 of level 1
        {4096, std::nullopt, 0, 0.5, 6000, RegionNeed::region_render},
        {std::nullopt, std::nullopt, 0, 1, 100, RegionNeed::level0},
        {std::nullopt, 100, 0.5, 0.5, 1, RegionNeed::region_render},  // an empty crop counts as 1e-9 wide
    };
    // With level 1 missing the ratio is still taken against an expected width of 7680: 4000 / 3840
    // is about 1.04, so building level 1 is worthwhile, while 6000 / 3840 = 1.5625 would be too
    // much even for that level. The 1e-9 floor keeps an empty crop from dividing by zero.
    for (const auto& c : cases)
        EXPECT_EQ(classify_region(c.w0, c.w1, c.x0, c.x1, c.width), c.need) << c.width << " " << c.x0 << " " << c.x1;
}

// The variable counts units of 2^20 bytes. Text that is not a number, a negative number and a
// number too large to hold all fall back to 1024, but 0 is a real setting and gives a capacity of
// 0. 17592186044416 is 2^44, and 2^44 x 2^20 = 2^64 is one more than 64 bits can hold.
TEST(PageBufferRules, Capacity) {
    struct Case {
        const char* value;
        std::uint64_t bytes;
    } cases[] = {
        {nullptr, 1024ull << 20}, {"1", 1ull << 20}, {"+256", 256ull << 20}, {"-5", 1024ull << 20},
        {"abc", 1024ull << 20},   {"", 1024ull << 20}, {"0", 0},          {"99999999999999999999", 1024ull << 20},
        {"17592186044416", 1024ull << 20},  // the product would pass 64 bits
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        // A null value leaves the variable out of the map, which is a different case from the
        // empty string. Both must end at the default.
        if (c.value) env["QM_BUF_CAP_MB"] = c.value;
        EXPECT_EQ(buffer_capacity_bytes(platform::Config::from_map(env)), c.bytes) << (c.value ? c.value : "unset");
    }
}

// Follows one page through both levels: a quick render before there are tiles, a level 0 image as
// a preview, the full image from level 1, and then requests answered from the files already there.
TEST(PageBufferManager, ServesLevelsAndPreviewsFromTiles) {
    ManagerHarness h;
    h.put_level(0, 0, 64, 48);
    h.put_level(0, 1, 120, 90);
    // Level 1 stays unfinished until its .hold file is removed. Without this the level built ahead
    // could be ready before the 100-wide request arrives, and the preview from level 0 would never
    // be seen.
    h.mark(0, 1, "hold");
    h.start();
    h.set_document();
    // Width 64 is level 0's own width; the worker builds level 0 first.
    h.page(0, 64, 1000, k_slide);
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 64x48 trong "));
    // The first request had its quick render while there were no tiles: 64 x (1000 x 64 / 64 + 1).
    auto quick = h.next_direct();
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->width, 64u);
    EXPECT_EQ(quick->height, 1001u);
    // The quick render leaves its key marked as a preview, so that its picture can be told from
    // the final one.
    EXPECT_TRUE(render::take_preview_key(k_slide));

    // Wider than level 0, with only level 0 on disk: its preview now, the full image once level 1 exists.
    const auto key2 = placed_page_key(0, 8);
    h.page(0, 100, 1000, key2);
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 64x48 (xem trước) trong "));
    // Level 1 was being built ahead meanwhile; let it finish.
    fs::remove(h.src / "p00000_1.hold");
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 1 -> 100x75 trong "));
    ASSERT_TRUE(h.wait_count<render::event::PageImage>(3));  // the line is written just before the delivery
    const auto images = h.all<render::event::PageImage>();
    // The first image answers k_slide. The other two both belong to key2: the preview, which is 64
    // wide though 100 was asked for, and the full image. requested_width keeps the asked width in
    // both cases, so a receiver can see that the first of them falls short.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1].key, key2);
    EXPECT_EQ(images[1].image.width, 64u);
    EXPECT_EQ(images[1].requested_width, 100u);
    EXPECT_EQ(images[2].image.width, 100u);
    // Level 1 is 120 x 90, so at a width of 100 the height is 90 x 100 / 120 = 75.
    EXPECT_EQ(images[2].image.height, 75u);
    // The map holds the full width, so a narrower late answer for the key is dropped.
    EXPECT_EQ(render::page_image_width_map().with_lock([&](auto& m) { return m.at(key2); }), 100u);
    // Level 0 already had tiles: no quick render for the second key.
    EXPECT_TRUE(h.no_direct_queued());

    // Served at once now, from level 0 for 64 and from level 1 for 65 (at most 1.5 x 120 wide).
    h.page(0, 65, 1000, placed_page_key(0, 9));
    // The serve box for 500 x 1000 on a 120 x 90 level is 180 x 135, so the image is enlarged by
    // 1.5 at most and not to the 500 asked for.
    h.page(0, 500, 1000, placed_page_key(0, 10));
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 1 -> 180x135 trong "));
    EXPECT_TRUE((h.count_lines("[buf] trang 0 bậc 1 -> 65x") > 0));
    // Two builds cover all four requests. The preview and the later requests reused the files, and
    // no level was built twice.
    EXPECT_EQ(h.commands(), (std::vector<std::string>{"B 0 0", "B 0 1"}));
}

// Checks that requests which reach the manager together are thinned out per key before they are
// served, and that a request under another key in between is left alone.
TEST(PageBufferManager, OfRequestsArrivingTogetherOnlyTheLastOfEachKeyIsServed) {
    ManagerHarness h;
    h.put_level(0, 0, 64, 48);
    h.start();
    h.set_document();
    h.page(0, 64, 1000, k_slide);
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 64x48 trong "));
    // The four requests below must be waiting together when the manager looks, so it is held until
    // release(). If it took them one by one, the 40-wide request could be answered before the
    // later ones exist.
    ASSERT_TRUE(h.hold_after(placed_page_key(0, 20)));
    const auto before = h.all<render::event::PageImage>().size();
    const auto other = placed_page_key(0, 21);
    h.page(0, 40, 1000, k_slide, 2);
    h.page(0, 20, 1000, other, 2);
    h.page(0, 50, 1000, k_slide, 3);
    // The last request for k_slide is narrower than the 50-wide one before it. This tells "the
    // last wins" apart from "the widest wins".
    h.page(0, 32, 1000, k_slide, 4);
    h.release();
    // The image for key 20, used to hold the manager, may also turn up after the mark, so images
    // are counted by key.
    const auto ours = [&](const render::event::PageImage& e) { return e.key == k_slide || e.key == other; };
    ASSERT_TRUE(h.wait([&](auto&, const std::vector<render::RenderEvent>& es, auto&) {
        std::size_t n = 0;
        for (std::size_t i = before; i < es.size(); ++i)
            if (auto* p = std::get_if<render::event::PageImage>(&es[i]); p && ours(*p)) ++n;
        return n >= 2;
    }));
    // Two images have arrived, but a third could still be on its way. Waiting until no request is
    // pending makes the count below final.
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.pending_requests == 0; }));
    const auto images = h.all<render::event::PageImage>();
    std::map<render::RenderKey, render::event::PageImage> served;
    std::size_t n = 0;
    for (std::size_t i = before; i < images.size(); ++i)
        if (ours(images[i])) {
            // emplace keeps the first image of a key and ignores later ones, so the map alone
            // would hide a second answer. The separate count n is what catches it.
            served.emplace(images[i].key, images[i]);
            ++n;
        }
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(served.contains(k_slide));
    EXPECT_EQ(served.at(k_slide).requested_width, 32u);
    // The generation must come from the same request as the width. Width 32 with generation 2 or 3
    // would mean that fields of different requests were mixed.
    EXPECT_EQ(served.at(k_slide).generation, 4u);
    EXPECT_EQ(served.at(k_slide).image.width, 32u);
    ASSERT_TRUE(served.contains(other));
    EXPECT_EQ(served.at(other).requested_width, 20u);
    EXPECT_EQ(h.count_lines("[buf] trang 0 bậc 0 -> 40x"), 0);
    EXPECT_EQ(h.count_lines("[buf] trang 0 bậc 0 -> 50x"), 0);
}

// With both workers hanging no tiles ever appear, so a direct request here can come only from the
// quick render rule and not from a failure.
TEST(PageBufferManager, QuickRenderOncePerKeyAndNeverForViewerPages) {
    ManagerHarness h;
    h.mark(0, 0, "hang");
    h.mark(1, 0, "hang");
    h.start();
    h.set_document();
    h.page(0, 2000, 1414, k_slide);
    auto quick = h.next_direct();
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->width, 1024u);
    EXPECT_EQ(quick->height, 724u);
    EXPECT_EQ(quick->key, k_slide);
    h.page(0, 2000, 1414, k_slide);
    h.page(1, 2000, 1414, viewer_page_key(0));
    // Two requests are pending and not three, because the second request for k_slide took the
    // place of the first. The wait also matters for the next check: before the manager has seen
    // the requests, an empty direct queue would prove nothing.
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.pending_requests == 2 && s.busy_workers == 2; }));
    EXPECT_TRUE(h.no_direct_queued());
}

// A crash fails the level that was being built and hands its waiting request to direct rendering,
// while the buffer itself goes on with a new worker.
TEST(PageBufferManager, AWorkerThatCrashesHandsItsPagesToDirectRendering) {
    ManagerHarness h;
    h.mark(4, 0, "crash");
    h.put_level(5, 0, 64, 48);
    h.start();
    h.set_document();
    // A viewer page gets no quick render, so the direct request that follows must be the result of
    // the crash.
    h.page(4, 64, 48, viewer_page_key(0));
    auto direct = h.next_direct();
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->page, 4u);
    EXPECT_EQ(direct->width, 64u);
    ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
    EXPECT_EQ(h.all<render::event::BufferUnavailable>()[0].message, k_worker_stopped);
    // Both values must have settled before the next request. Otherwise it could still count among
    // the requests the crash hands over, and the memory of the failed level would not be tested.
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failure_count == 1 && s.workers == 0; }));
    // A later request for the failed level goes straight to direct rendering.
    h.page(4, 64, 48, viewer_page_key(1));
    direct = h.next_direct();
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->key, viewer_page_key(1));
    // Other pages still come from a new worker, and the failure reached the UI once.
    h.page(5, 64, 48, viewer_page_key(2));
    ASSERT_TRUE(h.wait_line("[buf] trang 5 bậc 0 -> 64x48"));
    EXPECT_EQ(h.all<render::event::BufferUnavailable>().size(), 1u);
    // One line per started worker: the one that crashed and the one that built page 5. The second
    // request for page 4 started none.
    EXPECT_EQ(read_lines(h.src / "pids").size(), 2u);
}

// A page that cannot be loaded is reported with its number in unloadable_page, and a failure of
// the buffer's own with that field empty. Each of the two kinds reaches the UI once, so three
// failing pages give two reports.
TEST(PageBufferManager, APageTheEngineCannotLoadIsReportedAsThatPageApartFromTheBuffersOwnFailures) {
    ManagerHarness h;
    // The text after ERR decides the kind of failure: pages 2 and 4 carry the load error, while
    // page 3 carries a tile encoding error, which is no fault of the page.
    h.mark(2, 0, "err", "không nạp được trang");
    h.mark(3, 0, "err", "mã hoá tile lỗi");
    h.mark(4, 0, "err", "không nạp được trang");
    h.start();
    h.set_document();
    for (std::uint32_t p = 2; p <= 4; ++p) {
        h.page(p, 64, 48, viewer_page_key(p));
        ASSERT_TRUE(h.next_direct());
    }
    // One unloadable page once, the buffer's own failure once; the other page is only logged.
    ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(2));
    // Messages count pages from 1 and the worker's reply counts from 0, so page index 4 is "trang
    // 5" next to "ERR 4 0". Both log lines are awaited, as the page that is not reported must
    // still be logged.
    ASSERT_TRUE(h.wait_line("[buf] không dựng được đệm ảnh trang 5 (ERR 4 0 không nạp được trang)"));
    ASSERT_TRUE(h.wait_line("[buf] không dựng được đệm ảnh trang 3 (ERR 2 0 không nạp được trang)"));
    auto reports = h.all<render::event::BufferUnavailable>();
    ASSERT_EQ(reports.size(), 2u);
    // Two workers may answer in either order.
    if (reports[0].unloadable_page) std::swap(reports[0], reports[1]);
    // After the swap the buffer's own failure stands first, whichever answer came first. Page 2 or
    // page 4 may be the reported one, so the expected text is built from the number found in the
    // report.
    EXPECT_EQ(reports[0].unloadable_page, std::nullopt);
    EXPECT_EQ(reports[0].message, "không dựng được đệm ảnh trang 4 (ERR 3 0 mã hoá tile lỗi); dùng dựng trực tiếp");
    EXPECT_TRUE(reports[1].unloadable_page == std::optional<std::uint32_t>(2) ||
                reports[1].unloadable_page == std::optional<std::uint32_t>(4));
    EXPECT_EQ(reports[1].message, fmt::format("không dựng được đệm ảnh trang {} (ERR {} 0 không nạp được trang); dùng dựng trực tiếp",
                                              *reports[1].unloadable_page + 1, *reports[1].unloadable_page));
}

TEST(PageBufferManager, APdfWrittenOverInPlaceAfterItWasSetGetsNoWorker) {
    ManagerHarness h;
    h.put_level(0, 0, 64, 48);
    h.start();
    h.set_document();
    // The manager must have taken the document in before the file is changed. Otherwise it could
    // take the longer file for the one that was set and find no difference.
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.document_set; }));
    // Same file, other bytes: a worker would read those.
    {
        // The inner scope closes the stream, so the added bytes are in the file before the page is
        // asked for.
        std::ofstream out(h.pdf, std::ios::binary | std::ios::app);
        out << " and more";
    }
    h.page(0, 64, 48, viewer_page_key(0));
    auto d = h.next_direct();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->key, viewer_page_key(0));
    ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
    EXPECT_EQ(h.all<render::event::BufferUnavailable>()[0].message, std::string(k_document_changed));
    // The change is noticed before a worker is started, so the file of worker pids stays empty.
    EXPECT_TRUE(read_lines(h.src / "pids").empty());
}

TEST(PageBufferManager, ErrRepliesAndAFullDisk) {
    {
        ManagerHarness h;
        h.mark(2, 0, "err", "không nạp được trang");
        h.start();
        h.set_document();
        h.page(2, 64, 48, viewer_page_key(0));
        ASSERT_TRUE(h.next_direct());
        ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
        EXPECT_EQ(h.all<render::event::BufferUnavailable>()[0].message,
                  "không dựng được đệm ảnh trang 3 (ERR 2 0 không nạp được trang); dùng dựng trực tiếp");
        // A worker that answers ERR for a page is still working, so this does not count towards
        // the failures that give the buffer up. The disk errors in the next block do count.
        EXPECT_EQ(h.snapshot().failure_count, 0u);
    }
    {
        // Three "ghi đĩa" failures give the buffer up: later pages are drawn directly, no worker asked.
        ManagerHarness h;
        for (std::uint32_t p = 0; p < 3; ++p) h.mark(p, 0, "err", "ghi đĩa: No space left on device");
        h.start();
        h.set_document();
        for (std::uint32_t p = 0; p < 3; ++p) {
            h.page(p, 64, 48, viewer_page_key(p));
            ASSERT_TRUE(h.next_direct());
        }
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failure_count == 3; }));
        // Page 3 has no error mark and would be built if a worker were asked. The command count
        // staying at 3 shows that it was not.
        h.page(3, 64, 48, viewer_page_key(3));
        auto d = h.next_direct();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->page, 3u);
        EXPECT_EQ(h.commands().size(), 3u);
    }
}

TEST(PageBufferManager, AMissingWorkerProgramGivesTheBufferUpAfterThreeTries) {
    ManagerHarness h(Env{{"QM_BUF_EXE", "/nonexistent/qm-gate"}});
    h.start();
    h.set_document();
    // Each request tries a start again; the third failure hands everything on.
    for (std::uint32_t p = 0; p < 3; ++p) {
        h.page(p, 64, 48, viewer_page_key(p));
        // The wait gives each request a start attempt of its own. Sent together they could share
        // one attempt, and the count would not reach 3.
        ASSERT_TRUE(h.wait_turn([&](const ManagerSnapshot& s) { return s.failure_count == p + 1; }));
    }
    // The three requests are handed on together after the last failure, and the set accepts them
    // in whatever order they come.
    std::set<std::uint32_t> pages;
    while (pages.size() < 3) {
        auto d = h.next_direct();
        ASSERT_TRUE(d);
        pages.insert(d->page);
    }
    ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
    EXPECT_EQ(h.all<render::event::BufferUnavailable>()[0].message, k_cannot_run_workers);
    h.page(9, 64, 48, viewer_page_key(9));
    ASSERT_TRUE(h.next_direct());
    // The count stays at 3 after page 9: once the buffer is given up, a request no longer leads to
    // a start attempt. The spawn lines and the single report below confirm it.
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failure_count == 3; }));
    EXPECT_EQ(h.count_lines("[buf] spawn con lỗi: "), 3);
    EXPECT_EQ(h.all<render::event::BufferUnavailable>().size(), 1u);
}

// The clock is moved by hand, so the limit can be tested to the second. In all 110 s pass, of
// which 50 fall in the pause; were those counted, the worker would be ended well before the last
// step.
TEST(PageBufferManager, AHungWorkerEndsAfterSixtySecondsOfUnpausedTime) {
    ManagerHarness h;
    h.mark(0, 0, "hang");
    h.start();
    h.set_document();
    h.page(0, 64, 48, viewer_page_key(0));
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.busy_workers == 1; }));
    const int pid = h.snapshot().worker_pids.at(0);
    // Paused time does not count: 50 s paused, then 59 s running.
    h.send(render::buffer::Interactive{true});
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.paused; }));
    // Checks the process itself and not only the manager's flag: the worker must really be
    // stopped, or it would go on using the processor during the pause.
    EXPECT_TRUE(wait_state(pid, true));
    h.clock->advance(50s);  // the 3 s rule resumes it
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return !s.paused; }));
    EXPECT_TRUE(wait_state(pid, false));
    // The turn count is taken before the clock moves, so the wait below ends on a turn that came
    // later. Without it the check for a living worker could pass before the manager had looked at
    // the new time.
    const auto turns = h.snapshot().turns;
    h.clock->advance(59s);
    h.send(render::buffer::Interactive{false});  // a no-op that makes the manager look again
    ASSERT_TRUE(h.wait_turn([&](const ManagerSnapshot& s) { return s.turns > turns; }));
    EXPECT_EQ(h.snapshot().workers, 1u);
    EXPECT_TRUE(h.no_direct_queued());
    // 59 + 1 = 60 s of unpaused time. The worker is now ended and treated like a crashed one, with
    // the same message and one failure counted.
    h.clock->advance(1s);
    auto d = h.next_direct();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->page, 0u);
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failure_count == 1 && s.workers == 0; }));
    EXPECT_EQ(h.all<render::event::BufferUnavailable>().at(0).message, k_worker_stopped);
}

// The worker reports success here, so the damage is found when the manager reads the file. It asks
// for the level once more, gets the same broken file and then marks the level failed.
TEST(PageBufferManager, BrokenLevelFilesAreBuiltAgainOnceThenFailed) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } cases[] = {
        {"truncated", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 7); }},
        {"bit-flipped", [](std::vector<std::uint8_t>& b) {
             // The first tile's WebP header, right after the 28-byte header and one index entry.
             for (std::size_t i = 44; i < 64; ++i) b[i] ^= 0x5A;
         }},
    };
    for (const auto& c : cases) {
        ManagerHarness h;
        auto bytes = tile_file_of(noise_image(64, 48), 64, 48);
        c.spoil(bytes);
        write_bytes(h.src / tile_file_name(0, 0), bytes);
        h.start();
        h.set_document();
        h.page(0, 64, 48, viewer_page_key(0));
        auto d = h.next_direct();
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->page, 0u);
        ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
        const auto msg = h.all<render::event::BufferUnavailable>()[0].message;
        EXPECT_NE(msg.find("không dựng được đệm ảnh trang 1 ("), std::string::npos) << msg;
        EXPECT_NE(msg.find("p00000_0.tw"), std::string::npos) << msg;
        // Exactly two builds: the first and one repeat. A file that stays broken must not lead to
        // an endless row of builds.
        EXPECT_EQ(h.commands(), (std::vector<std::string>{"B 0 0", "B 0 0"})) << c.what;
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failed_levels == 1; }));
        // The bytes of a refused file are taken off the total again; left in, they would use up
        // capacity for a level nobody can read.
        EXPECT_EQ(h.snapshot().buffered_bytes, 0u) << c.what;
        EXPECT_EQ(h.count_lines("[buf] trang 0 "), 0);
    }
}

TEST(PageBufferManager, RegionsFromTilesAndFromTheWorker) {
    ManagerHarness h;
    h.put_level(0, 0, 64, 48);
    h.put_level(0, 1, 120, 90);
    // The worker's region file: right size for 40 x 30.
    std::vector<std::uint8_t> px(40 * 30 * 4, 200);
    write_bytes(h.src / "region.raw", assemble_region_file(40, 30, px.data(), 40 * 4));
    h.start();
    h.set_document();
    // A page of width 120 needs level 1, so both levels have tiles before the first region is
    // asked for.
    h.page(0, 120, 90, viewer_page_key(0));
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 1 -> 120x90"));
    // 60 / (0.5 x 120) = 1: cut from the tiles.
    h.send(render::buffer::Region{0, 0, 0.5, 0.5, render::viewer_region_key(0), 1, 0, 60, 45});
    ASSERT_TRUE(h.wait_count<render::event::RegionImage>(1));
    auto r = h.all<render::event::RegionImage>()[0];
    EXPECT_EQ(r.from_pdf, 0);
    EXPECT_EQ(r.width, 60u);
    EXPECT_EQ(r.pixels.size(), 60u * 45 * 4);
    EXPECT_TRUE((h.count_lines("[buf] vùng trang 0 từ tile 60x45 trong ") > 0));
    // 40 / (0.1 x 120) > 1.5: the worker draws it.
    h.send(render::buffer::Region{0, 0, 0.1, 0.1, render::viewer_region_key(1), 1, 0, 40, 30});
    ASSERT_TRUE(h.wait_count<render::event::RegionImage>(2));
    r = h.all<render::event::RegionImage>()[1];
    EXPECT_EQ(r.from_pdf, 1);
    EXPECT_EQ(r.width, 40u);
    EXPECT_EQ(r.height, 30u);
    EXPECT_TRUE((h.count_lines("[buf] vùng trang 0 render lại từ PDF 40x30") > 0));
    // A region file of another size than asked is refused, not read past its end.
    h.send(render::buffer::Region{0, 0, 0.1, 0.1, render::viewer_region_key(2), 1, 0, 41, 30});
    ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
    EXPECT_EQ(h.all<render::event::BufferUnavailable>()[0].message, "vùng phóng to không dựng được (RG 2 ok)");
    EXPECT_EQ(h.all<render::event::RegionImage>().size(), 2u);
    // No region file: the worker says so.
    fs::remove(h.src / "region.raw");
    h.send(render::buffer::Region{0, 0, 0.1, 0.1, render::viewer_region_key(3), 1, 0, 40, 30});
    ASSERT_TRUE(h.wait_line("vùng phóng to không dựng được (RG 3 err vùng ngoài giới hạn)"));
}

// A reply that is too long is treated like a crash: the worker is ended, one failure is counted
// and the page is drawn directly.
TEST(PageBufferManager, AnOverlongReplyEndsItsWorker) {
    ManagerHarness h;
    h.mark(0, 0, "long");
    h.start();
    h.set_document();
    h.page(0, 64, 48, viewer_page_key(0));
    ASSERT_TRUE(h.next_direct());
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failure_count == 1 && s.workers == 0; }));
}

// The capacity is 1 MiB and each file is larger, so the total is over the cap after the very first
// build. The newest page must be spared all the same, or it would be removed before it could be
// served.
TEST(PageBufferManager, TheCapEvictsLeastRecentlyUsedButSparesTheNewPage) {
    ManagerHarness h(Env{{"QM_BUF_CAP_MB", "1"}});
    // Noise does not compress: each level file alone is over the cap.
    h.put_level(0, 0, 1600, 1200, 1);
    h.put_level(1, 0, 1600, 1200, 2);
    ASSERT_GT(fs::file_size(h.src / tile_file_name(0, 0)), 1u << 20);
    ASSERT_GT(fs::file_size(h.src / tile_file_name(1, 0)), 1u << 20);
    h.start();
    h.set_document();
    h.page(0, 1600, 1200, viewer_page_key(0));
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 1600x1200"));
    h.page(1, 1600, 1200, viewer_page_key(1));
    ASSERT_TRUE(h.wait_line("[buf] trang 1 bậc 0 -> 1600x1200"));
    const auto folder = h.tile_folder();
    EXPECT_FALSE(fs::exists(folder / tile_file_name(0, 0)));
    EXPECT_TRUE(fs::exists(folder / tile_file_name(1, 0)));
    // At the cap no level 1 is built ahead, so nothing is built only to be evicted.
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.busy_workers == 0 && s.cached_headers == 1; }));
    EXPECT_EQ(h.commands(), (std::vector<std::string>{"B 0 0", "B 1 0"}));
    EXPECT_LE(h.snapshot().buffered_bytes, fs::file_size(folder / tile_file_name(1, 0)));
}

TEST(PageBufferManager, AnUncreatableRootSendsEveryPageDirectly) {
    // A root inside a file cannot be made, whoever runs the test.
    ManagerHarness h(Env{{"QM_BUF_ROOT", "/proc/version"}});
    h.start();
    h.set_document();
    h.page(0, 64, 48, k_slide);
    auto d = h.next_direct();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 64u);
    h.set_document(0x1234);  // tried again, reported no more
    h.page(1, 64, 48, k_slide);
    ASSERT_TRUE(h.next_direct());
    ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
    // rfind with position 0 tests for a prefix. What follows the prefix is not compared.
    EXPECT_EQ(h.all<render::event::BufferUnavailable>()[0].message.rfind("không tạo được thư mục đệm phiên: ", 0), 0u);
    const auto turns = h.snapshot().turns;
    h.send(render::buffer::Region{0, 0, 1, 1, render::viewer_region_key(0), 1, 0, 10, 10});
    // region_waiting is also false before the manager has seen the region, so the turn count has
    // to move on as well. Otherwise the wait would pass at once.
    ASSERT_TRUE(h.wait_turn([&](const ManagerSnapshot& s) { return !s.region_waiting && s.turns > turns; }));
    EXPECT_TRUE(h.all<render::event::RegionImage>().empty());
}

TEST(PageBufferManager, AStartSweepWhoseListingFailsGoesOnAndTheBufferServes) {
    ManagerHarness h;
    const fs::path root = h.dir / "root" / "Quillmere_buf";
    for (const char* name : {"s1-2", "s3-4", "s5-6"}) {
        fs::create_directories(root / name);
        write_bytes(root / name / ".lock", std::string());  // left by crashed runs
    }
    h.put_level(0, 0, 64, 48);
    // The fault is set up after the folders are made and before the start, because the sweep it
    // has to hit runs at the start.
    ListingFault fault(root, 3);  // the root's listing breaks after its first entry
    h.start();
    ASSERT_TRUE(h.wait_line("[buf] dọn 3 thư mục đệm sót từ phiên trước"));
    // Shows that the fault really struck once. Without this the test would also pass if the
    // listing had never failed.
    EXPECT_EQ(listing_failures(), 1);
    for (const char* name : {"s1-2", "s3-4", "s5-6"}) EXPECT_FALSE(fs::exists(root / name)) << name;
    // The manager lives on and buffers the document.
    h.set_document(0x1F);
    h.page(0, 64, 48, k_slide);
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 64x48"));
    EXPECT_TRUE(fs::exists(h.tile_folder() / "p00000_0.tw"));
}

TEST(PageBufferManager, FoldersLocksSweepAndCleanExit) {
    // Threads and child processes are compared with the counts from before, since the test program
    // may already have some of its own.
    const int threads_before = threads_named("buf-io") + threads_named("buf-mgr");
    const int children_before = child_processes();
    fs::path dir, root;
    {
        ManagerHarness h;
        dir = h.dir;
        root = dir / "root" / "Quillmere_buf";
        fs::create_directories(root / "s1-2");
        write_bytes(root / "s1-2" / ".lock", std::string());  // its owner crashed: nobody holds the lock
        // Neither name is that of an instance folder, so the sweep must leave both alone.
        fs::create_directories(root / "src");
        fs::create_directories(root / "snap");
        fs::create_directories(dir / "elsewhere" / "s9-9");
        // The link is named like an instance folder but leads outside the root. Neither the link
        // nor its target may be removed, which is why the sweep line counts 1 folder.
        fs::create_symlink(dir / "elsewhere" / "s9-9", root / "s3-4");
        h.put_level(0, 0, 64, 48);
        h.start();
        ASSERT_TRUE(h.wait_line("[buf] dọn 1 thư mục đệm sót từ phiên trước"));
        h.set_document(0x1F);
        h.page(0, 64, 48, k_slide);
        ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 64x48"));
        const auto folder = h.tile_folder();
        // The folder name is "d" and the document's number in hexadecimal, filled up with zeros,
        // so 0x1F ends in 1f.
        EXPECT_EQ(folder.filename(), "d000000000000001f");
        const auto instance = folder.parent_path();
        EXPECT_TRUE(is_instance_dir_name(instance.filename().string()));
        EXPECT_TRUE(fs::exists(folder / "p00000_0.tw"));
        // Another program cannot take the lock while we run.
        int fd = ::open((instance / ".lock").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // flock locks belong to the open file description, so a second open in the same process is
        // refused just as another program would be. LOCK_NB makes the call fail at once instead of
        // waiting.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
        // The same document again changes nothing; a new one starts an empty folder.
        h.set_document(0x1F);
        h.set_document(0x2F);
        // A new document ends the workers of the old one and drops its headers; both would
        // otherwise still refer to the folder that is removed.
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.workers == 0 && s.cached_headers == 0; }));
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::is_directory(instance / "d000000000000002f"));
        // Starts a worker for the new document, so that stop() has a living child to end and the
        // child count below means something.
        h.page(0, 64, 48, k_slide);
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.workers == 1 && s.busy_workers == 0; }));
        h.stop();
        EXPECT_FALSE(fs::exists(instance));
        EXPECT_FALSE(buffered_document());
    }
    EXPECT_FALSE(fs::exists(root / "s1-2"));
    EXPECT_TRUE(fs::is_directory(root / "src"));
    EXPECT_TRUE(fs::is_directory(root / "snap"));
    EXPECT_TRUE(fs::is_symlink(root / "s3-4"));
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere" / "s9-9"));
    EXPECT_EQ(threads_named("buf-io") + threads_named("buf-mgr"), threads_before);
    EXPECT_EQ(child_processes(), children_before);
    // Stopping twice returns at once.
    stop_page_buffer();
}

// The same pause as in the hung worker test, but through the public function and ended by the
// caller, without moving the clock.
TEST(PageBufferManager, InteractivePausesAndResumesWorkers) {
    ManagerHarness h;
    h.mark(0, 0, "hang");
    h.start();
    h.set_document();
    h.page(0, 64, 48, viewer_page_key(0));
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.busy_workers == 1; }));
    const int pid = h.snapshot().worker_pids.at(0);
    set_page_buffer_interactive(true);
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.paused; }));
    EXPECT_TRUE(wait_state(pid, true));
    set_page_buffer_interactive(false);
    ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return !s.paused; }));
    EXPECT_TRUE(wait_state(pid, false));
}

// The export reads from level 1 of the buffered document and gets nothing in any other case, so
// its caller needs another way to draw the region.
TEST(PageBufferManager, ExportRegionsComeFromTheLargeLevelOfTheBufferedDocument) {
    ManagerHarness h;
    h.put_level(0, 0, 64, 48);
    h.put_level(0, 1, 120, 90);
    h.start();
    EXPECT_FALSE(read_buffered_page_region(h.pdf, 0, 0, 0, 1, 1, 60, 45));
    h.set_document();
    // 120 / 64 = 1.875 is more than level 0 may be enlarged, so the answer has to wait for level
    // 1. The image therefore tells the test that the level is there.
    h.send(render::buffer::Region{0, 0, 1, 1, render::viewer_region_key(0), 1, 0, 120, 90});
    ASSERT_TRUE(h.wait_count<render::event::RegionImage>(1));  // level 1 exists by now
    const auto before = buffered_region_reads();
    // Half of 120 columns is 60, just enough for the 60 asked for. One more column, as in the
    // 61-wide call below, would need enlarging and is refused.
    auto px = read_buffered_page_region(h.pdf, 0, 0, 0, 0.5, 1, 60, 90);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->size(), 60u * 90 * 4);
    EXPECT_EQ(buffered_region_reads(), before + 1);
    // Wider than the level across the crop, another document, a page without level 1.
    EXPECT_FALSE(read_buffered_page_region(h.pdf, 0, 0, 0, 0.5, 1, 61, 90));
    EXPECT_FALSE(read_buffered_page_region(h.pdf + "x", 0, 0, 0, 1, 1, 60, 45));
    EXPECT_FALSE(read_buffered_page_region(h.pdf, 1, 0, 0, 1, 1, 60, 45));
    h.stop();
    EXPECT_FALSE(read_buffered_page_region(h.pdf, 0, 0, 0, 0.5, 1, 60, 90));
}

TEST(PageBufferManager, ARequestArrivingAfterItsLevelFailedIsDrawnDirectly) {
    {
        // Level 0 failed earlier: a new request for the page is drawn directly, no worker asked.
        ManagerHarness h;
        h.mark(2, 0, "err", "không nạp được trang");
        h.start();
        h.set_document();
        h.page(2, 64, 48, viewer_page_key(0));
        ASSERT_TRUE(h.next_direct());
        // The first request must be finished completely, so that the next one meets a level that
        // is already marked failed and not one that is just failing.
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) {
            return s.failed_levels == 1 && s.pending_requests == 0 && s.busy_workers == 0;
        }));
        h.page(2, 80, 60, viewer_page_key(1));
        auto d = h.next_direct();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->key, viewer_page_key(1));
        EXPECT_EQ(d->width, 80u);
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.pending_requests == 0; }));
        EXPECT_EQ(h.commands(), (std::vector<std::string>{"B 2 0"}));
    }
    {
        // Level 1 failed after level 0 was built: a wider request gets level 0
        // as its preview and is then drawn directly; a narrower one is served
        // from level 0.
        ManagerHarness h;
        h.put_level(0, 0, 64, 48);
        h.mark(0, 1, "err", "không nạp được trang");
        h.start();
        h.set_document();
        h.page(0, 64, 48, viewer_page_key(0));
        ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 64x48 trong "));
        // Level 1 is built ahead while nothing else is wanted, and fails.
        ASSERT_TRUE(h.wait_count<render::event::BufferUnavailable>(1));
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.failed_levels == 1 && s.busy_workers == 0; }));
        // Nobody was waiting for level 1, so its failure hands nothing to direct rendering.
        EXPECT_TRUE(h.no_direct_queued());
        h.page(0, 100, 75, viewer_page_key(1));
        auto d = h.next_direct();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->key, viewer_page_key(1));
        EXPECT_EQ(d->width, 100u);
        EXPECT_EQ(h.count_lines("[buf] trang 0 bậc 0 -> 64x48 (xem trước) trong "), 1);
        h.page(0, 60, 45, viewer_page_key(2));
        ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 0 -> 60x45 trong "));
        ASSERT_TRUE(h.wait_turn([](const ManagerSnapshot& s) { return s.pending_requests == 0; }));
        EXPECT_TRUE(h.no_direct_queued());
        // The wide request did not ask for the failed level 1 again, and the narrow one used the
        // level 0 that was already there.
        EXPECT_EQ(h.commands(), (std::vector<std::string>{"B 0 0", "B 0 1"}));
    }
}
