/*
 * Renders generated PDFs through the real pdfium library and checks size, pixels, refusals and the
 * hiding of tiny paths. Most tests get their document from open(), which writes the bytes to a
 * file and loads it; the Doc it returns closes the document at the end of its scope. plain()
 * supplies the switches, which a test then changes where it needs to. The parsing of thresholds
 * and switches is tested without any document.
 */
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/pdf/document.hpp"
#include "qm/platform/config.hpp"
#include "qm/thumbs/page_render.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace qm;
using namespace qm::thumbs;
using namespace qm::thumbs::testing_support;

namespace {

// One raw document per file, as a worker opens it.
struct Doc {
    // Owns the engine's document; doc below only points at it and is usable while raw is set.
    std::optional<pdf::RawDocument> raw;
    WorkerDocument doc;
    Doc() = default;
    // Moving from an optional leaves it engaged, so the source is reset; otherwise its destructor
    // could reach the same document and close it twice.
    Doc(Doc&& o) noexcept : raw(std::move(o.raw)), doc(o.doc) { o.raw.reset(); }
    ~Doc() {
        if (raw && raw->doc) raw->api().FPDF_CloseDocument(raw->doc);
    }
};

// Failures are recorded with EXPECT, since ASSERT cannot return from a function with a result. The
// caller then gets a Doc whose raw is empty.
Doc open(const std::string& bytes) {
    static int n = 0;
    static fs::path dir;
    static const void* test = nullptr;
    // One folder per test: tests of this binary may run side by side.
    if (test != ::testing::UnitTest::GetInstance()->current_test_info()) {
        test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fresh_dir();
    }
    // The counter runs on across tests, so documents opened in one test never share a file name.
    auto path = write_fixture(dir, "doc" + std::to_string(n++) + ".pdf", bytes);
    Doc d;
    auto lib = pdf::locate_pdfium_for_render();
    EXPECT_TRUE(lib.has_value());
    if (!lib) return d;
    d.raw = pdf::load_document_raw(*lib, path);
    EXPECT_TRUE(d.raw.has_value());
    if (d.raw) d.doc = WorkerDocument{&d.raw->api(), d.raw->doc, true};
    return d;
}

// Both thresholds are fixed, so the expected counts do not hang on hide_tiny_default().
RenderSwitches plain() {
    RenderSwitches sw;
    sw.tiny = 1.0f;
    sw.thin = 1.0f;
    return sw;
}

// Counts pixels with any colour channel below 255; alpha is ignored.
size_t non_white(const render::PageImage& img) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < img.pixels.size(); i += 4)
        if (img.pixels[i] != 255 || img.pixels[i + 1] != 255 || img.pixels[i + 2] != 255) ++n;
    return n;
}

} // namespace

// The height follows from the scale of the width: 100 x 2048 pt drawn 200 px wide doubles to 4096
// px. The tiny page is raised to 1 x 1 pt first and so comes out square.
TEST(PageRender, SizeFollowsTheAspectWithAFloorOfOnePoint) {
    struct Case {
        fixtures::PageSize size;
        std::uint32_t width, height;
    } cases[] = {
        {fixtures::a4, 200, 283},
        {fixtures::a4_landscape, 200, 141},
        {fixtures::tiny, 200, 200}, // 0.5 pt counts as 1 pt both ways
        {{100, 2048}, 200, 4096},   // the tallest a record can carry
    };
    for (const auto& c : cases) {
        Doc d = open(fixtures::pages(1, c.size));
        ThumbRenderStats stats;
        auto img = render_thumbnail_page(d.doc, 0, c.width, stats, plain());
        ASSERT_TRUE(img) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        EXPECT_EQ(img->pixels.size(), size_t{c.width} * c.height * 4);
    }
}

TEST(PageRender, PixelsAreRgbaTopDownOnWhite) {
    Doc d = open(fixtures::coloured_rect());
    ThumbRenderStats stats;
    auto img = render_thumbnail_page(d.doc, 0, 200, stats, plain());
    ASSERT_TRUE(img);
    // Fatal on purpose: px() does no bounds check, and a shorter image would let it read past the
    // buffer.
    ASSERT_EQ(img->height, 100u);
    auto px = [&](int x, int y) {
        // Rows are packed with no padding, 4 bytes a pixel: (100, 62) at width 200 starts at byte
        // 50,000.
        const auto* p = img->pixels.data() + (size_t(y) * img->width + x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Pure red tells the channel order: BGRA bytes would read 0, 0, 255 here.
    EXPECT_EQ(px(100, 62), (std::array<int, 4>{255, 0, 0, 255})); // inside the rectangle
    EXPECT_EQ(px(10, 10), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(px(100, 10), (std::array<int, 4>{255, 255, 255, 255})); // above it: rows run top-down
}

TEST(PageRender, PagesNoRecordCanCarryOrThatDoNotExistGiveNothing) {
    Doc d = open(fixtures::pages(std::vector<fixtures::PageSize>{{10, 3000}, fixtures::a4}));
    ThumbRenderStats stats;
    // 200 px over 10 pt is a scale of 20, and 3000 pt times 20 is 60,000.
    EXPECT_FALSE(render_thumbnail_page(d.doc, 0, 200, stats, plain())); // 60,000 px tall
    EXPECT_FALSE(render_thumbnail_page(d.doc, 5, 200, stats, plain()));
    // Widths 0 and 4097 lie just outside what is drawn, on a page that renders well at 200 below.
    EXPECT_FALSE(render_thumbnail_page(d.doc, 1, 0, stats, plain()));
    EXPECT_FALSE(render_thumbnail_page(d.doc, 1, 4097, stats, plain()));
    EXPECT_TRUE(render_thumbnail_page(d.doc, 1, 200, stats, plain()));
    EXPECT_EQ(document_page_count(d.doc, plain()), 2u);
}

// Both limits must be met, and only from 3000 objects on; 2999 hide nothing. The thresholds are in
// output pixels: if 0.1 is 0.3 pt here, 1.0 is 3 pt, and the 2 pt paths fall under it.
TEST(PageRender, TinyThinPathsHiddenFromThreeThousandObjectsOn) {
    struct Case {
        int objects;
        bool full;
        float tiny, thin;
        std::uint32_t hidden;
    } cases[] = {
        {3000, false, 1.0f, 1.0f, 3000}, {2999, false, 1.0f, 1.0f, 0},
        {3000, true, 1.0f, 1.0f, 0},     // QM_THUMB_FULL
        {3000, false, 0.0f, 1.0f, 0},    // nothing is smaller than 0
        {3000, false, -1.0f, 1.0f, 0},
        {3000, false, 1.0f, 0.0f, 0},    // nothing is thinner than 0
        {3000, false, 0.1f, 1.0f, 0},    // the paths are 2 pt long: bigger than 0.3 pt
    };
    for (const auto& c : cases) {
        Doc d = open(fixtures::thin_paths(c.objects));
        RenderSwitches sw = plain();
        sw.full = c.full;
        sw.tiny = c.tiny;
        sw.thin = c.thin;
        // Fresh for each case, because paths_hidden is compared as a total.
        ThumbRenderStats stats;
        auto img = render_thumbnail_page(d.doc, 0, 200, stats, sw);
        ASSERT_TRUE(img);
        // Checked together with the pixels below, so a path that is counted as hidden but still
        // drawn fails the test.
        EXPECT_EQ(stats.paths_hidden, c.hidden) << c.objects << " full=" << c.full << " tiny=" << c.tiny;
        // What is hidden is not drawn; what stays is.
        if (c.hidden == static_cast<std::uint32_t>(c.objects))
            EXPECT_EQ(non_white(*img), 0u);
        else
            EXPECT_GT(non_white(*img), 0u);
    }
}

// The whole text must be a number: "1.0px" and " 1" fail. One leading "+" is allowed but not
// "+-1", and hexadecimal is refused.
TEST(PageRender, ThresholdsParseWholeFloatsOnly) {
    struct Case {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"0.75", 0.75f}, {"1", 1.0f},   {"-2.5", -2.5f}, {"+3", 3.0f},    {"1e1", 10.0f},
        {".5", 0.5f},    {"abc", {}},   {"", {}},        {"1.0px", {}},   {" 1", {}},
        {"+-1", {}},     {"0x1p3", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_threshold(c.text), c.value) << c.text;
    // Infinity and NaN are accepted in either case. NaN needs isnan because it never equals
    // itself, so it cannot sit in the table above.
    for (const char* inf : {"inf", "INF", "Infinity", "-inf"}) EXPECT_TRUE(std::isinf(*parse_threshold(inf))) << inf;
    EXPECT_TRUE(std::isnan(*parse_threshold("NaN")));
    EXPECT_FALSE(parse_threshold("nan(1)"));
}

TEST(PageRender, SwitchesComeFromTheConfigurationRecord) {
    using platform::Config;
    // An empty QM_THUMB_FULL still counts as set, and a QM_HIDE_TINY that does not parse falls
    // back to the default instead of 0.
    auto sw = render_switches(Config::from_map({{"QM_THUMB_FULL", ""}, {"QM_HIDE_TINY", "abc"}, {"QM_HIDE_THIN", "2"}}));
    EXPECT_TRUE(sw.full);
    EXPECT_EQ(sw.tiny, hide_tiny_default());
    EXPECT_EQ(sw.thin, 2.0f);
    auto none = render_switches(Config::from_map({}));
    EXPECT_FALSE(none.full);
    EXPECT_FALSE(none.sizes);
    EXPECT_EQ(none.thin, 1.0f);
    EXPECT_EQ(hide_tiny_default_for(4), 1.0f);
    EXPECT_EQ(hide_tiny_default_for(8), 0.75f);
    EXPECT_EQ(hide_tiny_default_for(0), 1.0f);
}

TEST(PageRender, SizesProbeWritesTwoLines) {
    Doc d = open(fixtures::pages(3));
    RenderSwitches sw = plain();
    sw.sizes = true;
    ::testing::internal::CaptureStderr();
    // The probe lines come out of this call, so it has to run between the start and the end of the
    // capture.
    EXPECT_EQ(document_page_count(d.doc, sw), 3u);
    std::string err = ::testing::internal::GetCapturedStderr();
    // regex_match must cover all of the captured text, so any other output on standard error fails
    // the test too.
    EXPECT_TRUE(std::regex_match(err, std::regex("\\[sizes\\] 3 trang \\d+ us\n\\[sizes\\] lần 2 \\d+ us\n"))) << err;
}
