/*
 * Runs export_slide_images against real temporary folders and checks what lands on disk: file
 * names, header bytes, decoded pixels, progress reports and error texts. The tests pin down one
 * path: every slide is composed and written to a hidden part file, and the parts are renamed to
 * their final names when all of them are done. Failures and stops are provoked at different points
 * of that path, and each time the folder listing shows which old files, new images and parts
 * remain. The memory probe, the file size limit and the stop request outlive a single call, so the
 * tests that set them rely on them being reset afterwards.
 */
#include "qm/export/slide_images.hpp"

#include "export_fixtures.hpp"
#include "qm/export/encode.hpp"
#include "qm/export/stop.hpp"
#include "qm/platform/memory.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace qm::exporter;
using namespace qm::exporter::testing_support;
using qm::core::Slide;

namespace {

// Reads four bytes, highest first, as PNG stores its integers: 00 00 01 40 gives 1 × 256 + 64 =
// 320. Each char goes through uint8_t first, because a signed char of 0x80 or more would otherwise
// be sign-extended and spill ones into the higher bytes. There is no bounds check, so the caller
// must know that at + 3 is inside the string.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// Builds n slides, each with one placed page and one rectangle mark, so an export has to draw both
// kinds of content.
std::vector<Slide> slides_with_pages(size_t n) {
    std::vector<Slide> slides(n);
    for (size_t i = 0; i < n; ++i) {
        // Page indexes run 0, 1, 2 and start again, so n can exceed three without asking for a
        // page index above 2: slide 5 (i = 4) shows page 1.
        slides[i].items = {placed(static_cast<uint32_t>(i % 3), 10, 10, 50, 2)};
        qm::core::Mark m;
        m.kind = qm::core::ToolKind::Rect;
        m.pts = {{60, 60}, {90, 90}};
        slides[i].marks = {m};
    }
    return slides;
}

// Gives each test its own folder and a freshly written source PDF. TearDown installs an empty
// memory probe even when an ASSERT left the test early, so a probe made by one test can't starve
// the exports of the next.
class SlideImages : public ::testing::Test {
protected:
    void SetUp() override { source = write_source(dir, colour_pages_pdf()).string(); }
    void TearDown() override { qm::platform::install_memory_probe({}); }
    qm::fixtures::TempDir dir;
    std::string source;
};

} // namespace

TEST(SlideImageNames, NumbersHaveAtLeastTwoDigits) {
    EXPECT_EQ(slide_image_name(1, false, false), "Slide 01.png");
    EXPECT_EQ(slide_image_name(12, false, false), "Slide 12.png");
    EXPECT_EQ(slide_image_name(100, false, false), "Slide 100.png");
    EXPECT_EQ(slide_image_name(3, true, true), "03.jpg");
    EXPECT_EQ(slide_image_name(3, true, false), "Slide 03.jpg");
    EXPECT_EQ(slide_image_name(3, false, true), "03.png");
}

TEST_F(SlideImages, PngFilesAppearOnlyWhenAllAreWritten) {
    const auto folder = dir.path() / "out" / "deeper";  // parents are created
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    auto n = export_slide_images(source, slides_with_pages(3), 320, 180, fonts(), folder, false, false,
                                 [&](uint64_t done, uint64_t total) {
                                     // Collected here and compared after the run, because the
                                     // order and the number of reports matter as well as their
                                     // values.
                                     calls.emplace_back(done, total);
                                     // Only hidden part files exist while the export runs.
                                     for (const auto& name : names_in(folder)) EXPECT_EQ(name.front(), '.') << name;
                                 });
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(*n, 3u);
    // Each slide counts as two steps, so three slides make a total of 6, and the total stays the
    // same from the first report on.
    EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 01.png", "Slide 02.png", "Slide 03.png"}));

    // Read back: an 8-bit RGBA PNG of the output size, deflated at the fastest level.
    const auto bytes = slurp(folder / "Slide 02.png");
    // An ASSERT, since the lines below index into the header: substr throws when its start lies
    // past the end, and be32 doesn't check at all.
    ASSERT_GT(bytes.size(), 41u);
    // PNG offsets: 8 signature bytes and a 4-byte length put the chunk type at 12, width at 16,
    // height at 20, bit depth at 24, colour type at 25 (6 is RGBA) and interlacing at 28.
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(bytes, 16), 320u);
    EXPECT_EQ(be32(bytes, 20), 180u);
    EXPECT_EQ(uint8_t(bytes[24]), 8);
    EXPECT_EQ(uint8_t(bytes[25]), 6);
    EXPECT_EQ(uint8_t(bytes[28]), 0);
    // IHDR ends with its checksum at byte 32; the next length takes 33 to 36, so a type at 37
    // means that the image data follows directly, with no chunk between.
    EXPECT_EQ(bytes.substr(37, 4), "IDAT");
    // The zlib stream opens with 78 01: a 32 KB window, and level bits of zero for the fastest
    // compression.
    EXPECT_EQ(uint8_t(bytes[41]), 0x78);
    EXPECT_EQ(uint8_t(bytes[42]), 0x01);
    const auto image = read_png(bytes, PNG_FORMAT_RGBA);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 320u);
    // Slide 2 shows page 1 (blue) in its frame at (32, 18).
    const size_t at = (size_t(60) * 320 + 100) * 4;
    // Samples the pixel at x = 100, y = 60. It lies inside the page's frame and clear of the mark,
    // which starts at 60 % of each side, at (192, 108), so the colour can only come from the page.
    EXPECT_EQ(image->px[at], 0);
    EXPECT_EQ(image->px[at + 2], 255);
    EXPECT_EQ(image->px[at + 3], 255);
}

TEST_F(SlideImages, UsbFormIsNumberedJpegWithFullChroma) {
    const auto folder = dir.path() / "usb";
    auto n = export_slide_images(source, slides_with_pages(3), 320, 180, fonts(), folder, true, true, {});
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"01.jpg", "02.jpg", "03.jpg"}));
    const auto bytes = slurp(folder / "01.jpg");
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, subsamp = -1, colorspace = -1;
    // Parses the header alone, which is enough to learn size, subsampling and colour space without
    // decoding pixels.
    ASSERT_EQ(tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &w, &h,
                                  &subsamp, &colorspace),
              0);
    tjDestroy(tj);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    EXPECT_EQ(subsamp, TJSAMP_444);  // three components, each sampled 1 × 1
    EXPECT_EQ(colorspace, TJCS_YCbCr);
    // The start marker, the APP0 marker and its length take two bytes each, so the identifier
    // begins at byte 6.
    EXPECT_EQ(bytes.substr(6, 4), "JFIF");
}

// The custom size reaches 8192; the images are the largest of the slide's
// shape that fits 7680, with the page and the mark where the editor shows them.
TEST_F(SlideImages, ASizePast7680IsScaledWholeAndPagesKeepTheirShapeAndPlace) {
    const auto folder = dir.path() / "large";
    auto n = export_slide_images(source, {page_and_mark_slide()}, 8192, 4608, fonts(), folder, false, false, {});
    ASSERT_TRUE(n.has_value()) << n.error();
    const auto bytes = slurp(folder / "Slide 01.png");
    const auto image = read_png(bytes, PNG_FORMAT_RGB);
    ASSERT_TRUE(image);
    // Both sides shrink by 7680 / 8192 = 0.9375, and 4608 × 0.9375 = 4320 exactly, so the 16:9
    // shape survives without rounding. Wrong dimensions stop the test, as the boxes below only
    // make sense at this size.
    ASSERT_EQ(image->width, 7680u);
    ASSERT_EQ(image->height, 4320u);
    // The page's drawn rectangle: 3840 × 1920, the page's own aspect of 2.
    const Box page = box_of(image->px.data(), image->width, image->height, 3, red);
    // The left edge is 10 % of 7680 and the top is 20 % of 4320. The far edges are exclusive: 4608
    // − 768 = 3840 and 2784 − 864 = 1920.
    EXPECT_EQ(page, (Box{768, 864, 4608, 2784}));
    EXPECT_EQ((page.x1 - page.x0), 2 * (page.y1 - page.y0)) << page;
    // The mark's fill spans 60 % to 90 % of each side (its outline a little more).
    const Box mark = box_of(image->px.data(), image->width, image->height, 3, blue);
    // 60 % and 90 % of 7680 are 4608 and 6912; of 4320 they are 2592 and 3888. The outline reaches
    // past the fill, hence a tolerance of 10 pixels instead of equality.
    for (const auto& [got, want] : {std::pair{mark.x0, 4608u}, std::pair{mark.x1, 6912u}, std::pair{mark.y0, 2592u},
                                   std::pair{mark.y1, 3888u}})
        EXPECT_NEAR(double(got), double(want), 10.0) << mark;
}

// Slides 1 and 2 succeed before slide 3 fails, so this shows that finished parts are dropped too
// and that the old files keep their names and content.
TEST_F(SlideImages, ComposeFailureAtThirdOfFiveLeavesEarlierFilesUntouched) {
    const auto folder = dir.path() / "again";
    fs::create_directories(folder);
    std::ofstream(folder / "Slide 01.png") << "old one";
    std::ofstream(folder / "Slide 02.png") << "old two";
    // Slides without pages ask for memory once each, for their bitmap.
    auto asked = std::make_shared<int>(0);
    // The first two questions are answered with 1 TiB and the third with 0, which makes slide 3
    // the one that fails. The counter is shared and captured by value because the probe stays
    // installed until TearDown, after this function's locals are gone.
    qm::platform::install_memory_probe([asked] { return std::optional<uint64_t>(++*asked <= 2 ? 1ull << 40 : 0); });
    std::vector<Slide> slides(5);
    auto n = export_slide_images(source, slides, 1920, 1080, fonts(), folder, false, false, {});
    ASSERT_FALSE(n.has_value());
    // The text counts slides from 1, so the failure at index 2 is reported as slide 3.
    EXPECT_EQ(n.error(), "compose slide 3: Cannot allocate memory");
    // names_in lists hidden files as well, so an exact match also proves that no part was left
    // behind.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 01.png", "Slide 02.png"}));
    EXPECT_EQ(slurp(folder / "Slide 01.png"), "old one");
}

TEST_F(SlideImages, WriteFailureRemovesEveryPart) {
    const auto folder = dir.path() / "small";
    fs::create_directories(folder);
    std::ofstream(folder / "Slide 01.png") << "keep";
    // A file size limit makes the first large write fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, an oversized write returns an error; its default action would end
    // the whole test process.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit drops. The hard limit stays as it was, so the process may raise the soft
    // one again without privileges.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto n = export_slide_images(source, slides_with_pages(3), 640, 360, fonts(), folder, false, false, {});
    // Restored before any assertion: a failing ASSERT returns at once and would leave the limit on
    // every test that follows.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(n.has_value());
    // Part names are a dot, the final name, another dot and a further piece that the test doesn't
    // fix, so only the start is compared. rfind with position 0 looks nowhere but at the start of
    // the string.
    EXPECT_EQ(n.error().rfind(fmt::format("ghi {}/.Slide 01.png.", folder.string()), 0), 0u) << n.error();
    EXPECT_TRUE(n.error().ends_with(": File too large")) << n.error();
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 01.png"}));
    EXPECT_EQ(slurp(folder / "Slide 01.png"), "keep");
}

TEST_F(SlideImages, AStopAskedHalfWayLeavesNoPartsAndTouchesNoImage) {
    const auto folder = dir.path() / "stopped";
    fs::create_directories(folder);
    std::ofstream(folder / "Slide 01.png") << "keep";
    std::vector<uint64_t> calls;
    auto n = export_slide_images(source, slides_with_pages(5), 320, 180, fonts(), folder, false, false,
                                 [&](uint64_t done, uint64_t) {
                                     calls.push_back(done);
                                     if (done == 4) request_export_stop();  // slide 2's part is written
                                 });
    // The stop request lasts until it is cleared, so this comes before the first ASSERT; otherwise
    // a failure here would stop later exports as well.
    allow_exports();
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error(), k_export_stopped_text);
    // Two steps per slide put the request at the end of slide 2. No fifth report arrives, so the
    // stop is noticed before slide 3 completes a step.
    EXPECT_EQ(calls, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 01.png"}));
    EXPECT_EQ(slurp(folder / "Slide 01.png"), "keep");

    // Allowed again, the next export runs to the end.
    n = export_slide_images(source, slides_with_pages(2), 320, 180, fonts(), folder, false, false, {});
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 01.png", "Slide 02.png"}));
}

// Asked while the last image is written, the stop still comes before any image is published.
TEST_F(SlideImages, AStopAskedWithTheLastImagePublishesNothing) {
    const auto folder = dir.path() / "stopped-last";
    fs::create_directories(folder);
    // The old file has the second slide's name, so a published first image would show up in the
    // listing and a published second one in the content.
    std::ofstream(folder / "Slide 02.png") << "keep";
    auto n = export_slide_images(source, slides_with_pages(2), 320, 180, fonts(), folder, false, false,
                                 [&](uint64_t done, uint64_t total) {
                                     if (done == total) request_export_stop();
                                 });
    allow_exports();
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error(), k_export_stopped_text);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 02.png"}));
    EXPECT_EQ(slurp(folder / "Slide 02.png"), "keep");
}

// Publishing is not all or nothing: images are renamed in order, and those before the failing one
// stay. Here slide 1 is published, slide 2 fails, and the parts of slides 2 and 3 are removed.
TEST_F(SlideImages, PublishFailureKeepsEarlierImagesAndNoParts) {
    const auto folder = dir.path() / "blocked";
    // A directory at the final name makes the rename of a regular file fail. The inner directory
    // keeps it from being empty, so a plain remove couldn't clear the way either.
    fs::create_directories(folder / "Slide 02.png" / "inside");
    auto n = export_slide_images(source, slides_with_pages(3), 320, 180, fonts(), folder, false, false, {});
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().rfind(fmt::format("rename {}/.Slide 02.png.", folder.string()), 0), 0u) << n.error();
    EXPECT_TRUE(n.error().ends_with(": Is a directory")) << n.error();
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Slide 01.png", "Slide 02.png"}));
    EXPECT_TRUE(fs::is_directory(folder / "Slide 02.png"));
}

// A rename replaces the link itself, whereas opening the final name for writing would follow it
// and overwrite the target.
TEST_F(SlideImages, SymlinkAtAFinalNameIsReplacedAndItsTargetKept) {
    const auto folder = dir.path() / "links";
    fs::create_directories(folder);
    const auto target = dir.path() / "precious.txt";
    std::ofstream(target) << "precious";
    fs::create_symlink(target, folder / "Slide 01.png");
    std::ofstream(folder / "Slide 09.png") << "older export";
    auto n = export_slide_images(source, slides_with_pages(2), 320, 180, fonts(), folder, false, false, {});
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_FALSE(fs::is_symlink(folder / "Slide 01.png"));
    EXPECT_EQ(slurp(target), "precious");
    // The first byte of a PNG signature is not a letter; the three after it spell the format's
    // name.
    EXPECT_EQ(slurp(folder / "Slide 01.png").substr(1, 3), "PNG");
    EXPECT_EQ(slurp(folder / "Slide 09.png"), "older export");  // higher numbers stay
}

TEST_F(SlideImages, FailuresBeforeWritingTouchNothing) {
    const auto missing = (dir.path() / "nope.pdf").string();
    // The source is opened before the folder is created, so a missing PDF leaves no empty folder
    // behind.
    auto n = export_slide_images(missing, slides_with_pages(1), 320, 180, fonts(), dir.path() / "x", false, false, {});
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error(), fmt::format("mở {}: No such file or directory", missing));
    EXPECT_FALSE(fs::exists(dir.path() / "x"));

    // A regular file as the parent makes creating the folder fail, this time with a readable
    // source.
    std::ofstream(dir.path() / "plain") << "file";
    const auto under_file = dir.path() / "plain" / "sub";
    n = export_slide_images(source, slides_with_pages(1), 320, 180, fonts(), under_file, false, false, {});
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().rfind(fmt::format("tạo {}: ", under_file.string()), 0), 0u) << n.error();

    // No slides: the folder is made, nothing written.
    n = export_slide_images(source, {}, 320, 180, fonts(), dir.path() / "empty", false, false, {});
    ASSERT_TRUE(n.has_value());
    // Zero images is a success, so callers have to tell failure by has_value() and not by the
    // count.
    EXPECT_EQ(*n, 0u);
    EXPECT_TRUE(fs::is_directory(dir.path() / "empty"));
    EXPECT_TRUE(names_in(dir.path() / "empty").empty());
}

// A 4 × 4 RGBA bitmap needs 64 bytes and gets 3. Both encoders must compare the buffer with the
// stated size first, or they would read past its end.
TEST(Encoders, RejectMisSizedBitmapsWithTheirPrefix) {
    SlideBitmap bad;
    bad.width = 4;
    bad.height = 4;
    bad.pixels.resize(3);
    EXPECT_EQ(encode_png(bad).error().rfind("png: ", 0), 0u);
    EXPECT_EQ(encode_jpeg(bad, 92).error().rfind("jpeg: ", 0), 0u);
}
