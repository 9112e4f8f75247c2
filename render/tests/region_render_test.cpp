// Viewer regions drawn by the render thread when no page buffer serves them:
// a region is that window of the whole page at the same scale; stale or
// faulty requests send nothing.
#include "qm/render/policy.hpp"
#include "qm/render/protocol.hpp"
#include "service_harness.hpp"

#include <cmath>
#include <cstdlib>

using namespace qm::render;
using namespace qm::render::testing;
namespace fx = qm::fixtures;

namespace {

// Gives a test a running service with a one-page text PDF already open, so requests can be sent
// from the first line of its body. The open is checked with EXPECT, which records a failure but
// lets the test go on.
struct Opened {
    ServiceHarness h;
    Opened() {
        h.start();
        const auto path = h.write_pdf("text.pdf", fx::text_page());
        auto opened = h.open_and_wait(path);
        EXPECT_TRUE(opened.result);
    }
    // Takes the generation at the moment of sending, so a request belongs to the document open at
    // that time. The sequence number goes into the key, which is how an answer is matched to it.
    void region(std::uint32_t seq, double x0, double y0, double x1, double y1, std::uint32_t w, std::uint32_t hh) {
        send_render_request(h.service, request::Region{.page = 0, .x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1,
                                                       .width = w, .height = hh, .key = viewer_region_key(seq),
                                                       .generation = current_generation(h.service)});
    }
    // Matches on the key, so a picture for another sequence number does not end the wait. Returns
    // false when the hang guard runs out.
    bool wait_region(std::uint32_t seq) {
        return h.recorder.wait([&](const std::vector<RenderEvent>& events, const auto&) {
            return std::any_of(events.begin(), events.end(), [&](const RenderEvent& e) {
                auto* r = std::get_if<event::RegionImage>(&e);
                return r && r->key == viewer_region_key(seq);
            });
        });
    }
    std::vector<event::RegionImage> regions() { return h.recorder.all<event::RegionImage>(); }
};

}  // namespace

TEST(RegionRender, ARegionIsThatWindowOfTheWholePageAtTheSameScale) {
    Opened o;
    const RenderKey whole_key = make_key(0, 7);
    o.h.request_page(0, 800, 4000, whole_key);
    ASSERT_TRUE(o.h.recorder.wait_page_image(whole_key));
    const auto whole = o.h.recorder.page_images_for(whole_key).at(0).image;
    ASSERT_EQ(whole.width, 800u);

    // Columns 60..460 and rows 60..343 of that picture, as fractions: where the text lines start.
    const double H = whole.height;
    // This counter lives outside the harness, so it is set before the request is sent; a request
    // with a lower number counts as stale.
    newest_viewer_region_seq().store(1);
    // The output size equals the window's size in page pixels, 460 - 60 = 400 by 343 - 60 = 283,
    // so nothing is scaled and pixels can be compared one to one.
    o.region(1, 60 / 800.0, 60 / H, 460 / 800.0, 343 / H, 400, 283);
    ASSERT_TRUE(o.wait_region(1));
    const auto r = o.regions().at(0);
    EXPECT_EQ(r.from_pdf, 1);
    EXPECT_EQ(r.page, 0u);
    EXPECT_EQ(r.width, 400u);
    EXPECT_EQ(r.height, 283u);
    EXPECT_FLOAT_EQ(r.x0, 0.075f);
    EXPECT_FLOAT_EQ(r.x1, 0.575f);
    ASSERT_EQ(r.pixels.size(), 400u * 283 * 4);

    // Largest difference found in one colour channel of one pixel.
    int worst = 0;
    std::size_t inked = 0;
    for (std::uint32_t y = 0; y < r.height; ++y) {
        for (std::uint32_t x = 0; x < r.width; ++x) {
            // Four bytes per pixel. Region pixel (0, 0) is page pixel (60, 60), so b starts at (60
            // * 800 + 60) * 4 = 192240 while a starts at 0.
            const std::size_t a = (static_cast<std::size_t>(y) * r.width + x) * 4;
            const std::size_t b = (static_cast<std::size_t>(y + 60) * whole.width + x + 60) * 4;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(r.pixels[a + c]) - int(whole.pixels[b + c])));
            if (r.pixels[a] < 200) ++inked;
        }
    }
    // One level of difference per channel is allowed for rounding between the two drawings.
    EXPECT_LE(worst, 1);
    // The window holds some of the page's drawing, not just paper.
    EXPECT_GT(inked, 100u);
}

TEST(RegionRender, StaleAndFaultyRequestsSendNothing) {
    Opened o;
    struct Bad {
        const char* what;
        double x0, y0, x1, y1;
        std::uint32_t w, h;
    };
    const double nan = std::nan("");
    // Each row has one fault. 4001 * 4000 is 16,004,000 pixels, just over the 4000 * 4000 that
    // region_request_fault accepts, and 0x80000000 is one more than a 32-bit int can hold.
    const Bad bad[] = {
        {"not finite", nan, 0, 0.5, 0.5, 100, 100},
        {"infinite", 0, 0, HUGE_VAL, 0.5, 100, 100},
        {"not ordered", 0.5, 0, 0.25, 0.5, 100, 100},
        {"outside 0..1", -0.1, 0, 0.5, 0.5, 100, 100},
        {"past 1", 0, 0, 1.5, 0.5, 100, 100},
        {"too many pixels", 0, 0, 1, 1, 4001, 4000},
        {"past the int range", 0, 0, 1, 1, 0x80000000u, 1},
        {"empty", 0, 0, 1, 1, 0, 10},
    };
    std::uint32_t seq = 10;
    // The faulty rows carry the newest number, so they are refused for their values and not
    // dropped as stale.
    newest_viewer_region_seq().store(seq);
    for (const Bad& b : bad)
        o.region(seq, b.x0, b.y0, b.x1, b.y1, b.w, b.h);
    // A request older than the newest one the viewer sent.
    o.region(seq - 1, 0, 0, 0.5, 0.5, 100, 141);
    // Then a sound one: everything before it has been dealt with once it arrives.
    o.region(seq, 0, 0, 0.5, 0.5, 100, 141);
    ASSERT_TRUE(o.wait_region(seq));
    const auto sent = o.regions();
    // The stale request asks for the same window and size as the sound one, so the count is what
    // shows that it was dropped.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].width, 100u);
    // One line for each row of the table: the stale request is dropped without a refusal line.
    EXPECT_EQ(o.h.recorder.count_lines_starting("[render] region of page 0 refused: "), std::size(bad));
}

TEST(RegionRequestFault, NamesWhatCannotBeDrawn) {
    // Exactly 16,000,000 pixels is still accepted, and one more row of 4000 is not.
    EXPECT_FALSE(region_request_fault(0, 0, 1, 1, 4000, 4000));
    // A window may be very thin as long as its far edge is greater; equal edges, as in the 0.5 to
    // 0.5 case below, count as not ordered.
    EXPECT_FALSE(region_request_fault(0.25, 0.5, 0.75, 0.5000001, 1, 1));
    EXPECT_EQ(region_request_fault(0, 0, 1, 1, 4000, 4001), "region size too large");
    EXPECT_EQ(region_request_fault(0.5, 0, 0.5, 1, 10, 10), "region fractions not ordered");
    EXPECT_EQ(region_request_fault(0, 0, 1, 1.0001, 10, 10), "region fractions outside 0..1");
    EXPECT_EQ(region_request_fault(0, 0, 1, 1, 10, 0), "empty region size");
}
