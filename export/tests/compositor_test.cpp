/*
 * Checks slide composition from the outside: a small PDF is written to a temporary folder, slides
 * that place its pages are rendered to a bitmap, and single pixels are compared with colours
 * worked out by hand. Some tests go through the functions that take a path, while two open the
 * document themselves under the engine lock, to switch windowed rendering off or to supply a
 * page's pixels. The fixture holds the source path and removes the memory probe that the error
 * test installs. The other tests cover size fitting, font loading, rounding, and agreement between
 * the bitmap and the exported vector PDF.
 */
#include "qm/export/compositor.hpp"

#include "export_fixtures.hpp"
#include "qm/export/embedded_fonts.hpp"
#include "qm/export/vector_pdf.hpp"
#include "qm/platform/memory.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

using namespace qm::exporter;
using namespace qm::exporter::testing_support;
using qm::core::Crop;
using qm::core::Slide;

namespace {

// Coordinates are output pixels from the top-left corner. The colour is matched with near(), at
// its default tolerance of 8 per channel.
struct Probe {
    uint32_t x, y;
    Px colour;
};

// Item positions and widths are percentages of the slide, while width, height and the probes are
// in output pixels.
struct EdgeCase {
    const char* name;
    std::vector<qm::core::PlacedPage> items;
    uint32_t width, height;
    std::vector<Probe> probes;
};

// googletest builds a new fixture object for each test, so each one writes and reads its own
// source PDF.
class Compositor : public ::testing::Test {
protected:
    void SetUp() override { source = write_source(dir, colour_pages_pdf()).string(); }
    // The probe outlives the test that installs it, so it is taken out here. This runs even when
    // an ASSERT has ended the test early.
    void TearDown() override { qm::platform::install_memory_probe({}); }

    // ASSERT macros need a void function, so a failure is recorded with EXPECT and an empty bitmap
    // is returned. Callers must check the size before they read pixels.
    SlideBitmap compose_one(const Slide& slide, uint32_t w, uint32_t h) {
        auto r = compose_slide_by_index(source, {slide}, 0, w, h, fonts());
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        return r ? std::move(*r) : SlideBitmap{};
    }

    qm::fixtures::TempDir dir;
    std::string source;
};

} // namespace

TEST_F(Compositor, EdgeCasesOfFramesStackingAndCrops) {
    // Height follows from width and aspect. On the 200 px wide slide, x = 50, w = 120, aspect 24
    // gives a frame from 100 to 340 px, 10 px tall. The 0.1 % frame would be 0.2 px wide, becomes
    // 2 px, and at aspect 0.1 is 20 px tall. In the crop cases the green stripe is 2 % of the
    // page: with 5 % of the width left it fills 2/5 of a 100 px frame, so 40 px, and with 50 %
    // left it fills 4 px.
    const std::vector<EdgeCase> cases = {
        {"equal z keeps list order", {placed(0, 0, 0, 100, 2), placed(1, 0, 0, 100, 2)}, 200, 100,
         {{100, 50, blue}}},
        {"higher z covers whatever the order", {placed(1, 0, 0, 100, 2, 1), placed(0, 0, 0, 100, 2, 0)}, 200, 100,
         {{100, 50, blue}}},
        {"a frame past the right edge is cut there", {placed(0, 50, 0, 120, 24)}, 200, 100,
         {{100, 5, red}, {199, 5, red}, {99, 5, white}, {0, 6, white}, {50, 10, white}}},
        {"negative x and y show the part inside", {placed(0, -25, -20, 50, 2)}, 200, 100,
         {{0, 0, red}, {49, 29, red}, {50, 10, white}, {10, 30, white}}},
        {"a frame narrower than 2 px is 2 px wide", {placed(0, 50, 0, 0.1f, 0.1f)}, 200, 100,
         {{100, 0, red}, {101, 19, red}, {102, 0, white}, {99, 0, white}, {100, 20, white}}},
        // Crops are kept sane (each pair at most 0.95), so 5 % of the width stays.
        {"a crop under 5 % renders at the 5 % scale and stretches",
         {placed(2, 0, 0, 50, 1, 0, Crop{0, 0.98f, 0, 0})}, 200, 100,
         {{0, 50, green}, {37, 50, green}, {42, 50, white}, {99, 50, white}, {100, 50, white}}},
        {"a page past the document's end is left out", {placed(9, 0, 0, 100, 2), placed(0, 0, 0, 50, 2)}, 200, 100,
         {{10, 10, red}, {150, 10, white}}},
        {"a crop picks the part of the page", {placed(2, 0, 0, 50, 1, 0, Crop{0, 0.5f, 0, 0})}, 200, 100,
         {{1, 50, green}, {3, 50, green}, {5, 50, white}, {90, 50, white}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slide slide;
        slide.items = c.items;
        auto b = compose_one(slide, c.width, c.height);
        // Stops before the probes read from an empty bitmap when composing failed.
        ASSERT_EQ(b.width, c.width);
        for (const auto& p : c.probes) EXPECT_TRUE(near(pixel(b, p.x, p.y), p.colour)) << p.x << "," << p.y;
    }
}

// A size past 7680 is scaled down whole, so the slide keeps its shape; each
// side is then kept at 64 or more.
TEST(OutputSize, TheLongerSideFitsIn7680ByOneFactor) {
    struct Case {
        uint32_t w, h;
        OutputSize want;
    };
    // The scaled side is rounded to the nearest pixel: 4607 × 7680 / 8191 is 4319.6 and becomes
    // 4320, where truncation would give 4319. Scaling comes before the minimum, so 8192 × 320
    // gives 300, while the 1 beside UINT32_MAX shrinks to nothing and is raised to 64. The
    // UINT32_MAX rows also need a product wider than 32 bits.
    for (const Case c : {Case{1920, 1080, {1920, 1080}}, Case{7680, 7680, {7680, 7680}}, Case{8192, 4608, {7680, 4320}},
                         Case{4608, 8192, {4320, 7680}}, Case{8192, 8192, {7680, 7680}}, Case{8192, 320, {7680, 300}},
                         Case{320, 8192, {300, 7680}}, Case{8191, 4607, {7680, 4320}}, Case{7681, 4321, {7680, 4320}},
                         Case{10, 10, {64, 64}}, Case{100, 10, {100, 64}}, Case{0, 0, {64, 64}},
                         Case{UINT32_MAX, UINT32_MAX / 2, {7680, 3840}}, Case{UINT32_MAX, 1, {7680, 64}}}) {
        EXPECT_EQ(fit_output_size(c.w, c.h), c.want) << c.w << " x " << c.h;
    }
}

TEST_F(Compositor, OutputSizeIsClampedAndABlankSlideIsWhite) {
    struct Size {
        uint32_t w, h, want_w, want_h;
    };
    for (auto s : {Size{8192, 4608, 7680, 4320}, Size{10, 10, 64, 64}, Size{320, 180, 320, 180}}) {
        auto b = compose_one(Slide{}, s.w, s.h);
        EXPECT_EQ(b.width, s.want_w);
        EXPECT_EQ(b.height, s.want_h);
        // Four bytes per pixel with no padding between rows, so 7680 × 4320 takes 132,710,400
        // bytes.
        EXPECT_EQ(b.pixels.size(), size_t{s.want_w} * s.want_h * 4);
        // all_white looks at all four bytes of a pixel, so this also requires the fourth byte to
        // be 255.
        EXPECT_TRUE(all_white(b));
    }
}

TEST_F(Compositor, WindowedRenderGivesTheWholePagesPixels) {
    // Frames that run past the slide, a tight crop and a zoomed-in part: each
    // renders only what it shows, and must match the whole-page render.
    Slide slide;
    // At 1280 × 720 the first frame spans -384 to 768 px and the second 704 to 1600 px, so one is
    // cut on the left and the other on the right. The third keeps 8 % of the page width (1 - 0.62
    // - 0.3) in a 512 px frame, which is the scale of a 6400 px wide page.
    slide.items = {placed(3, -30, 10, 90, 2), placed(3, 55, -40, 70, 2.2f, 1, Crop{0.1f, 0.2f, 0.3f, 0.05f}),
                   placed(3, 20, 60, 40, 3, 2, Crop{0.62f, 0.3f, 0.1f, 0.6f})};
    const std::vector<Slide> slides{slide};
    // Declared before the document, so the document is destroyed first, while the lock is still
    // held.
    std::lock_guard engine(qm::pdf::pdf_engine_lock());
    auto doc = open_source_document(source);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    ComposeContext windowed{source, &fonts(), 1280, 720, {}, true};
    // A copy that differs in one flag, so a difference between the two bitmaps can only come from
    // windowing.
    ComposeContext whole = windowed;
    whole.windowed_renders = false;
    auto a = compose_slide_bitmap(*doc, slides, 0, windowed);
    auto b = compose_slide_bitmap(*doc, slides, 0, whole);
    ASSERT_TRUE(a && b);
    // Two blank bitmaps would agree with each other, so one must be shown to hold something.
    EXPECT_FALSE(all_white(*a));
    // The engine places a shifted page with single-precision sums, so an edge
    // that falls between pixels may land one antialiasing step (1/17) apart;
    // everything else is the same pixel.
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < a->pixels.size(); ++i) {
        const int d = std::abs(int(a->pixels[i]) - int(b->pixels[i]));
        differing += d != 0;
        worst = std::max(worst, d);
    }
    // One step is 255 / 17 = 15 levels; 16 leaves one more for rounding.
    EXPECT_LE(worst, 16);
    // This counts bytes, not pixels: fewer than 36,864 of the 3,686,400 may differ.
    EXPECT_LT(differing, a->pixels.size() / 100);
}

TEST_F(Compositor, RegionReaderServesPagesWithoutAnEngineRender) {
    struct Request {
        uint32_t page;
        double x0, y0, x1, y1;
        uint32_t w, h;
    };
    std::vector<Request> requests;
    ComposeContext ctx{source, &fonts(), 200, 100, {}, true};
    // The corners arrive as fractions of the page and w × h is the pixel size wanted for that
    // part. Returning nothing hands the page back to the engine. The captured locals must outlive
    // the compose call below.
    ctx.region_reader = [&](const std::string& path, uint32_t page, double x0, double y0, double x1, double y1,
                            uint32_t w, uint32_t h) -> std::optional<std::vector<uint8_t>> {
        EXPECT_EQ(path, source);
        requests.push_back({page, x0, y0, x1, y1, w, h});
        if (page != 7) return std::nullopt;  // the engine draws the others
        std::vector<uint8_t> px(size_t{w} * h * 4);
        // The fourth byte is 0 here but must be 255 in the slide, so it must not be copied
        // through. Red and blue are equal, so this test does not tell their order apart.
        for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 0, px[i + 2] = 200, px[i + 3] = 0;
        return px;
    };
    // Page 7 does not exist in the document: only the buffer can show it.
    Slide slide;
    // On 200 × 100 the first frame starts at x = 100 and is 200 px wide, and the second covers a
    // 50 px square at the lower left. The point (40, 20) lies in neither and stays white.
    slide.items = {placed(7, 50, 0, 100, 2), placed(0, 0, 50, 25, 1)};
    std::lock_guard engine(qm::pdf::pdf_engine_lock());
    auto doc = open_source_document(source);
    ASSERT_TRUE(doc.has_value());
    auto b = compose_slide_bitmap(*doc, {slide}, 0, ctx);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(pixel(*b, 150, 20), (Px{200, 0, 200}));
    EXPECT_EQ(b->at(150, 20)[3], 255);
    EXPECT_EQ(pixel(*b, 40, 20), white);
    EXPECT_TRUE(near(pixel(*b, 10, 60), red));
    // The reader is asked about page 0 as well, although it declines it. The check also guards the
    // indexing below.
    ASSERT_EQ(requests.size(), 2u);
    // The frame runs past the right edge: only its visible half is asked for.
    EXPECT_EQ(requests[0].w, 100u);
    EXPECT_EQ(requests[0].h, 100u);
    // The frame covers 100 to 300 px and the slide ends at 200, so the part asked for is 0 to 0.5
    // across and the full height, at 100 × 100 px.
    EXPECT_DOUBLE_EQ(requests[0].x0, 0.0);
    EXPECT_DOUBLE_EQ(requests[0].x1, 0.5);
    EXPECT_DOUBLE_EQ(requests[0].y1, 1.0);
}

TEST_F(Compositor, ComposeSlidesSkipsIndicesPastTheListAndByIndexRefusesThem) {
    std::vector<Slide> slides(3);
    slides[0].items = {placed(0, 0, 0, 100, 2)};
    // Index 5 leaves no gap in the result, so a position in the returned list need not match the
    // position in the requested indices.
    auto list = compose_slides(source, slides, {5, 0}, 200, 100, fonts());
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_TRUE(near(pixel(list->front(), 100, 50), red));
    // Index 3 is the first one past a list of three.
    auto missing = compose_slide_by_index(source, slides, 3, 200, 100, fonts());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "slide ngoài phạm vi");
}

TEST_F(Compositor, ErrorTexts) {
    const auto absent = (dir.path() / "gone.pdf").string();
    auto r = compose_slide_by_index(absent, {Slide{}}, 0, 200, 100, fonts());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), fmt::format("mở {}: No such file or directory", absent));

    const auto junk = write_source(dir, "not a pdf at all", "junk.pdf").string();
    r = compose_slide_by_index(junk, {Slide{}}, 0, 200, 100, fonts());
    ASSERT_FALSE(r.has_value());
    // rfind with position 0 can only match at the start, so this is a prefix test. The reason
    // after the prefix is left open.
    EXPECT_EQ(r.error().rfind(fmt::format("mở {}: ", junk), 0), 0u) << r.error();

    // Too little memory for the output: a clean failure instead of the OOM killer.
    qm::platform::install_memory_probe([] { return std::optional<uint64_t>(1 << 20); });
    // The probe reports 1 MiB, while the output needs 1920 × 1080 × 4 = 8,294,400 bytes. The
    // message counts slides from 1, so index 1 is reported as slide 2.
    r = compose_slide_by_index(source, {Slide{}, Slide{}}, 1, 1920, 1080, fonts());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "compose slide 2: Cannot allocate memory");

    // A page whose render would not fit is reported with its page index.
    // (The first question is the output's, the second the page render's.)
    auto asked = std::make_shared<int>(0);
    // The first answer, 9 MiB, is enough for the 8,294,400 byte output, and every later answer is
    // 0. The counter is shared so that copies of the callable go on counting together.
    qm::platform::install_memory_probe([asked] { return std::optional<uint64_t>(++*asked == 1 ? 9u << 20 : 0); });
    Slide big;
    big.items = {placed(1, 0, 0, 100, 16.0f / 9.0f)};
    r = compose_slide_by_index(source, {big}, 0, 1920, 1080, fonts());
    ASSERT_FALSE(r.has_value());
    // Pages are named by their index from 0, unlike the slide number above.
    EXPECT_EQ(r.error(), "render p1: Cannot allocate memory");
}

TEST(TextFontsLoad, BrokenFaceDataNamesTheFace) {
    const std::vector<uint8_t> junk(64, 7);
    auto good = qm::fonts::be_vietnam_pro_regular();
    // Both faces are broken here and the regular one is reported, so it is checked first. The next
    // call passes a good regular face to reach the bold one.
    auto r = TextFonts::load(junk, junk);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind("font regular: ", 0), 0u) << r.error();
    r = TextFonts::load(good, junk);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind("font bold: ", 0), 0u) << r.error();
    EXPECT_TRUE(load_export_fonts().has_value());
}

TEST(Rounding, HalvesGoAwayFromZero) {
    EXPECT_EQ(round_half_away(2.5), 3);
    // Adding 0.5 and taking the floor would give -2 here.
    EXPECT_EQ(round_half_away(-2.5), -3);
    EXPECT_EQ(round_half_away(0.49), 0);
    EXPECT_EQ(round_half_away(std::nan("")), 0);
    EXPECT_GT(round_half_away(1e300), 0);
}

namespace {

// A slide whose page is black in its middle third, with a translucent
// highlighter drawn across the black and another across the white.
Slide highlighted_slide() {
    Slide slide;
    slide.items = {placed(0, 0, 0, 100, 16.0f / 9.0f)};
    // The middle point sits 1 % lower than the first, so each stroke bends slightly and is made of
    // more than one segment.
    for (float y : {50.0f, 15.0f}) {
        qm::core::Mark m;
        m.kind = qm::core::ToolKind::Highlighter;
        m.pts = {{5, y}, {40, y + 1}, {95, y}};
        m.width = 40;
        m.color = {1.0f, 0.9f, 0.0f};
        m.opacity = 0.35f;
        slide.marks.push_back(m);
    }
    return slide;
}

} // namespace

TEST(TranslucentMarks, AHighlighterStaysSeeThroughAndMatchesTheVectorPdf) {
    qm::fixtures::TempDir dir;
    std::vector<qm::fixtures::PageSpec> pages(1);
    pages[0].size = {320, 180};
    pages[0].content = "0 0 0 rg 0 60 320 60 re f";
    const auto source = write_source(dir, qm::fixtures::build_pdf(pages));
    const Slide slide = highlighted_slide();
    constexpr uint32_t W = 960, H = 540;
    auto raster = compose_slide_by_index(source.string(), {slide}, 0, W, H, fonts());
    ASSERT_TRUE(raster.has_value()) << raster.error();

    // Where the strokes' stamps overlap, the mark is still blended once:
    // colour × 0.35 + what lies below × 0.65.
    auto expected = [](Px below) {
        const Px colour{255, 230, 0};
        Px out{};
        // Over black this gives about (89, 81, 0) and over white (255, 246, 166). A second blend
        // over white would pull blue down to about 108, far outside the tolerance of 2.
        for (int i = 0; i < 3; ++i) out[i] = int(std::lround(colour[i] * 0.35 + below[i] * 0.65));
        return out;
    };
    // At 3 px per point the black band covers rows 180 to 359. Row 270 is inside it, and the other
    // probe, near row 83, is on white but within the upper stroke.
    const Px over_text = pixel(*raster, W / 2, H / 2), over_white = pixel(*raster, W / 2, uint32_t(H * 0.15) + 2);
    EXPECT_TRUE(near(over_text, expected({0, 0, 0}), 2))
        << over_text[0] << "," << over_text[1] << "," << over_text[2];
    EXPECT_TRUE(near(over_white, expected(white), 2))
        << over_white[0] << "," << over_white[1] << "," << over_white[2];

    // The vector PDF of the same slide, drawn by the engine, shows the same.
    PdfExportOptions options;
    options.width = W;
    options.height = H;
    const auto pdf = dir.path() / "deck.pdf";
    auto done = export_vector_pdf(source.string(), {slide}, options, pdf);
    ASSERT_TRUE(done.has_value()) << done.error();
    // This slide carries no marks, because the exported page already contains them and drawing
    // them again would blend twice.
    Slide whole;
    whole.items = {placed(0, 0, 0, 100, 16.0f / 9.0f)};
    auto vector = compose_slide_by_index(pdf.string(), {whole}, 0, W, H, fonts());
    ASSERT_TRUE(vector.has_value()) << vector.error();
    // The third point, at a quarter of the width, lies on the first segment of the stroke; the
    // other two lie on the second.
    for (auto [x, y] : {std::pair{W / 2, H / 2}, std::pair{W / 2, uint32_t(H * 0.15) + 2}, std::pair{W / 4, H / 2}}) {
        const Px a = pixel(*raster, x, y), b = pixel(*vector, x, y);
        EXPECT_TRUE(near(a, b, 2)) << x << "," << y << ": " << a[0] << "," << a[1] << "," << a[2] << " vs " << b[0]
                                   << "," << b[1] << "," << b[2];
    }
}
