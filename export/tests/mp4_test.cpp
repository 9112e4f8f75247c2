/*
 * These tests pin the MP4 export from its arithmetic up to finished files. Frame schedules,
 * picture sizes and colour conversion are compared with exact numbers, while whole exports run on
 * a small two-colour PDF and are read back with ffprobe and ffmpeg. Failures, stops and nested
 * calls are injected through the before_frame hook, after which the folder listing and the earlier
 * file's bytes show what was left behind. The writer is also driven directly, in the order create,
 * set a picture, write frames, finalize, close. A stop request outlives the call it ends, so tests
 * that make one call allow_exports afterwards.
 */
#include "qm/export/mp4.hpp"
#include "qm/export/stop.hpp"
#include "qm/export/ffmpeg_library.hpp"

#include "export_fixtures.hpp"
#include "qm/platform/memory.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <cstdio>
#include <dlfcn.h>
#include <thread>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qm::exporter;
using namespace qm::exporter::testing_support;
using qm::core::Slide;

namespace {

// "key=value" lines of the video stream and the container.
std::string probe(const fs::path& file) {
    // The "file:" prefix makes a name that holds a colon open as a file instead of as a protocol.
    // Error output is dropped, so a file that cannot be probed shows up as missing keys in the
    // caller's search.
    return run("ffprobe -v error -select_streams v:0 -show_entries "
               "stream=codec_name,pix_fmt,width,height,nb_frames,r_frame_rate,color_range,field_order:"
               "format=duration,format_name -of default=noprint_wrappers=1 " +
               quoted("file:" + file.string()) + " 2>/dev/null");
}

// Slide i shows page i % 2 (red, blue) over the whole width.
std::vector<Slide> colour_slides(size_t n) {
    // The pages have an aspect of 2, so on a 1920 × 1080 slide the page is 1920 × 960 and the
    // lowest 120 rows stay background. Neighbouring slides differ in colour, which lets a decoded
    // pixel tell which slide it came from.
    std::vector<Slide> slides(n);
    for (size_t i = 0; i < n; ++i) slides[i].items = {placed(static_cast<uint32_t>(i % 2), 0, 0, 100, 2)};
    return slides;
}

// Each test gets its own folder with the source PDF already in it, which is why the folder
// listings expect "source.pdf" beside the video.
class Mp4Export : public ::testing::Test {
protected:
    void SetUp() override { source = write_source(dir, colour_pages_pdf()).string(); }
    qm::fixtures::TempDir dir;
    std::string source;
};

} // namespace

// The rows cover the ordinary case and the inputs that need a floor: a rate of 0, a slide time of
// 0 or NaN, and no slides.
TEST(Mp4Schedule, CountsFollowTheRateAndSlideTime) {
    struct Row {
        const char* name;
        uint32_t fps;
        float seconds;
        uint64_t slides;
        FrameSchedule want;
    };
    // At 30 fps and 3 s a slide has 90 frames, 18 of them transition, which leaves a hold of 90 -
    // 18 = 72; four slides give 4 × 90 = 360. At 10 fps and 0.7 s the slide has 7 frames and the
    // transition 6, so the hold of 1 becomes 2 and the slide grows to 6 + 2 = 8. Frame durations
    // count ten million units to the second.
    const Row rows[] = {
        {"the job's options", 30, 3.0f, 4, {333'333, 18, 90, 72, 90, 360}},
        {"one slide still has its transition", 30, 3.0f, 1, {333'333, 18, 90, 72, 90, 90}},
        {"fps 0 counts as 1", 0, 3.0f, 2, {10'000'000, 1, 3, 2, 3, 6}},
        {"0 s holds two frames", 30, 0.0f, 3, {333'333, 18, 0, 2, 20, 60}},
        {"a hold of 1 is raised to 2", 10, 0.7f, 1, {1'000'000, 6, 7, 2, 8, 8}},
        {"NaN seconds count as 0", 30, std::nanf(""), 1, {333'333, 18, 0, 2, 20, 20}},
        {"no slides, no frames", 30, 3.0f, 0, {333'333, 18, 90, 72, 90, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto s = frame_schedule(r.fps, r.seconds, r.slides);
        EXPECT_EQ(s.frame_duration, r.want.frame_duration);
        EXPECT_EQ(s.transition_frames, r.want.transition_frames);
        EXPECT_EQ(s.slide_frames, r.want.slide_frames);
        EXPECT_EQ(s.hold_frames, r.want.hold_frames);
        EXPECT_EQ(s.frames_per_slide, r.want.frames_per_slide);
        EXPECT_EQ(s.total_frames, r.want.total_frames);
    }
}

// With 40 slides, five percent is two slides, so a line is due after slides 2, 4, 6 and so on up
// to 40. With three slides each one moves the progress by a third, so none is skipped. The
// function takes the index from 0, and the lists hold the count done, hence i + 1.
TEST(Mp4Schedule, ComposeLinesComeEveryFivePercent) {
    std::vector<uint64_t> forty, three;
    for (uint64_t i = 0; i < 40; ++i)
        if (compose_line_due(i, 40)) forty.push_back(i + 1);
    for (uint64_t i = 0; i < 3; ++i)
        if (compose_line_due(i, 3)) three.push_back(i + 1);
    std::vector<uint64_t> even;
    for (uint64_t k = 2; k <= 40; k += 2) even.push_back(k);
    EXPECT_EQ(forty, even);
    EXPECT_EQ(three, (std::vector<uint64_t>{1, 2, 3}));
}

// Results are cut, not rounded: red's luma is 0.257 × 255 + 16 = 81.5 and gives 81, and its Cr is
// 0.439 × 255 + 128 = 239.9 and gives 239. Rounding would give 82 and 240.
TEST(Nv12, ConvertsWithTruncatedBt601Values) {
    struct Row {
        const char* name;
        Px colour;
        uint8_t y, cb, cr;
    };
    const Row rows[] = {
        {"black", {0, 0, 0}, 16, 128, 128},
        // White's chroma sums to just under 128 in single precision and is truncated.
        {"white", {255, 255, 255}, 235, 127, 127},
        {"red", {255, 0, 0}, 81, 90, 239},
        {"blue", {0, 0, 255}, 40, 239, 109},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A 4 × 2 picture is the smallest here that has two chroma pairs side by side, so the
        // order Cb, Cr, Cb, Cr can be checked as well as the values.
        SlideBitmap b{std::vector<uint8_t>(4 * 2 * 4), 4, 2};
        for (size_t i = 0; i < 8; ++i) {
            b.pixels[4 * i] = uint8_t(r.colour[0]);
            b.pixels[4 * i + 1] = uint8_t(r.colour[1]);
            b.pixels[4 * i + 2] = uint8_t(r.colour[2]);
            b.pixels[4 * i + 3] = 255;
        }
        std::vector<uint8_t> out;
        rgba_to_nv12(b, out);
        // Eight luma bytes come first, then one chroma row for the two pixel rows, holding two
        // pairs of two bytes.
        ASSERT_EQ(out.size(), 8u + 4u);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], r.y);
        EXPECT_EQ((std::vector<uint8_t>{out[8], out[9], out[10], out[11]}),
                  (std::vector<uint8_t>{r.cb, r.cr, r.cb, r.cr}));
    }
}

TEST(Nv12, OddSizesLeaveTheLastRowAndColumnOutOfChromaAndKeepALongerBuffer) {
    // 3 × 3: the white right column and bottom row have luma but no chroma.
    SlideBitmap b{std::vector<uint8_t>(3 * 3 * 4, 255), 3, 3};
    // Blackening only the upper left 2 × 2 block makes the single chroma pair neutral at 128. If
    // the white edge leaked into the average, it would pull the pair towards white's 127.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) b.at(x, y)[0] = b.at(x, y)[1] = b.at(x, y)[2] = 0;
    // The picture needs 9 luma bytes and one chroma pair, 11 in all. The buffer starts longer and
    // filled with 7, so both a shrink and a write past byte 10 would be seen.
    std::vector<uint8_t> out(20, 7);
    rgba_to_nv12(b, out);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 11)),
              (std::vector<uint8_t>{16, 16, 235, 16, 16, 235, 235, 235, 235, 128, 128}));
    EXPECT_EQ(out[11], 7);
}

namespace {

// The conversion as written out per pixel, to hold the faster one to.
uint8_t truncated_byte(float v) {
    // The negated comparison also catches NaN, for which v > 0 is false. Both range checks come
    // before the cast because converting a float outside the byte's range is undefined behaviour.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

} // namespace

// The expected bytes are computed one pixel at a time in single precision. The results are
// truncated, so adding the terms in another order could carry a sum across a whole number and
// change a byte.
TEST(Nv12, EveryPixelMatchesTheFormulaAndTheSeparatePlanesCarryTheSameBytes) {
    struct Row {
        uint32_t w, h;
    };
    // A fixed seed gives the same pixels on each run, so a failing coordinate can be reproduced.
    // The unsigned multiplication below wraps by definition.
    uint32_t seed = 7;
    // Widths past the vector paths' blocks (32 and 16 pixels) and their tails.
    for (const Row r : {Row{37, 5}, Row{64, 4}, Row{17, 2}, Row{8, 9}, Row{1, 1}, Row{1920, 2}, Row{75, 3},
                        Row{47, 4}}) {
        SCOPED_TRACE(fmt::format("{} x {}", r.w, r.h));
        SlideBitmap b{std::vector<uint8_t>(size_t{r.w} * r.h * 4), r.w, r.h};
        for (size_t i = 0; i < b.pixels.size(); ++i) {
            // The generator advances for each byte, even where an extreme is stored. In a group of
            // 24 bytes the first pixel is all 0, the second all 255 and the remaining four are
            // pseudo-random.
            seed = seed * 1664525u + 1013904223u;
            // Runs of the extremes as well as everything between.
            b.pixels[i] = i % 24 < 4 ? 0 : i % 24 < 8 ? 255 : uint8_t(seed >> 24);
        }
        std::vector<uint8_t> nv12;
        rgba_to_nv12(b, nv12);
        // Halving rounds down, so a 37 × 5 picture has 18 × 2 chroma pairs and a 1 × 1 picture has
        // one luma byte and no chroma at all.
        const size_t W = r.w, H = r.h, cw = W / 2;
        for (size_t y = 0; y < H; ++y)
            for (size_t x = 0; x < W; ++x) {
                const uint8_t* p = b.at(uint32_t(x), uint32_t(y));
                const float R = p[0], G = p[1], B = p[2];
                ASSERT_EQ(nv12[y * W + x], truncated_byte(0.257f * R + 0.504f * G + 0.098f * B + 16.0f)) << x << "," << y;
            }
        for (size_t row = 0; row < H / 2; ++row)
            for (size_t col = 0; col < cw; ++col) {
                // The offset of 128 is added for each of the four pixels and the sum is then
                // quartered. The average is truncated once at the end; truncating each pixel first
                // would lose up to one step per pixel.
                float cb = 0, cr = 0;
                for (size_t dy = 0; dy < 2; ++dy)
                    for (size_t dx = 0; dx < 2; ++dx) {
                        const uint8_t* p = b.at(uint32_t(2 * col + dx), uint32_t(2 * row + dy));
                        const float R = p[0], G = p[1], B = p[2];
                        cb += -0.148f * R - 0.291f * G + 0.439f * B + 128.0f;
                        cr += 0.439f * R - 0.368f * G - 0.071f * B + 128.0f;
                    }
                ASSERT_EQ(nv12[W * H + row * cw * 2 + 2 * col], truncated_byte(0.25f * cb)) << col << "," << row;
                ASSERT_EQ(nv12[W * H + row * cw * 2 + 2 * col + 1], truncated_byte(0.25f * cr)) << col << "," << row;
            }

        // Planes with rows longer than the picture, as the encoder's are; the
        // luma of an odd last column and row is left out there.
        const size_t ew = W & ~size_t{1}, eh = H & ~size_t{1}, stride = W + 13, cstride = cw + 5;
        // The planes are prefilled with 1, so the loops below can tell bytes that belong to the
        // picture from row padding that must stay untouched.
        std::vector<uint8_t> luma(stride * H, 1), cb(cstride * (H / 2), 1), cr(cstride * (H / 2), 1);
        rgba_to_yuv420(b, {.luma = luma.data(), .luma_stride = stride, .cb = cb.data(), .cr = cr.data(),
                           .chroma_stride = cstride, .chroma_step = 1, .width = uint32_t(ew), .height = uint32_t(eh)});
        // For 37 × 5 the encoded part is 36 × 4 in rows of 50 bytes. Columns 36 to 49 and the
        // whole fifth row must therefore still hold the fill value.
        for (size_t y = 0; y < H; ++y)
            for (size_t x = 0; x < stride; ++x)
                ASSERT_EQ(luma[y * stride + x], x < ew && y < eh ? nv12[y * W + x] : 1) << x << "," << y;
        for (size_t row = 0; row < H / 2; ++row)
            for (size_t col = 0; col < cstride; ++col) {
                ASSERT_EQ(cb[row * cstride + col], col < cw ? nv12[W * H + row * cw * 2 + 2 * col] : 1);
                ASSERT_EQ(cr[row * cstride + col], col < cw ? nv12[W * H + row * cw * 2 + 2 * col + 1] : 1);
            }
    }
}

// Four slides of 90 frames make 360, which is 12 s at 30 fps. The file is checked twice, through
// its reported properties and through decoded pixels.
TEST_F(Mp4Export, FourSlidesGiveTwelveSecondsOfH264ThatStartsWithSlideZero) {
    std::vector<std::string> stages;
    Mp4Options options;
    options.progress = std::make_shared<const Mp4Progress>(
        [&](const std::string& stage, uint64_t done, uint64_t total) {
            stages.push_back(fmt::format("{} {}/{}", stage, done, total));
        });
    const auto out = dir.path() / "v.mp4";
    auto frames = export_mp4(source, colour_slides(4), 1920, 1080, fonts(), out, options);
    ASSERT_TRUE(frames.has_value()) << frames.error();
    EXPECT_EQ(*frames, 360u);
    // One slide of four is 25 percent, past the five percent step, so each slide reports a line.
    EXPECT_EQ(stages, (std::vector<std::string>{"compose 1/4", "compose 2/4", "compose 3/4", "compose 4/4"}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "v.mp4"}));
    const std::string info = probe(out);
    for (const char* want : {"codec_name=h264", "pix_fmt=yuv420p", "width=1920", "height=1080",
                             "nb_frames=360", "r_frame_rate=30/1", "duration=12.000000", "color_range=tv",
                             "field_order=progressive"})
        EXPECT_NE(info.find(want), std::string::npos) << want << " in\n" << info;

    // Frame n decoded, and its pixel at (x, y).
    auto frame = [&](int n) {
        // The select filter counts frames from 0, and its comma is escaped because a bare one
        // would end the filter. Passthrough keeps ffmpeg from repeating or dropping frames to hold
        // a steady rate.
        return run("ffmpeg -v error -i " + quoted("file:" + out.string()) +
                   fmt::format(" -vf 'select=eq(n\\,{})' -fps_mode passthrough -frames:v 1 -f rawvideo", n) +
                   " -pix_fmt rgb24 - 2>/dev/null");
    };
    auto at = [](const std::string& rgb, size_t x, size_t y) {
        const size_t i = (y * 1920 + x) * 3;
        return Px{uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
    };
    // Frame 0 is slide 0: red at the top, white below the page.
    const std::string first = frame(0);
    // A failed decode gives a short string, so the size is asserted before pixels are indexed. The
    // tolerance of 12 below leaves room for the losses of encoding and of the conversion to and
    // from YUV.
    ASSERT_EQ(first.size(), size_t{1920} * 1080 * 3);
    EXPECT_TRUE(near(at(first, 960, 400), red, 12));
    EXPECT_TRUE(near(at(first, 960, 1040), white, 12));
    // The last frame is nearly the end of the slide from slide 3 (blue) back
    // to slide 0, so that the loop joins.
    const std::string last = frame(359);
    ASSERT_EQ(last.size(), size_t{1920} * 1080 * 3);
    EXPECT_TRUE(near(at(last, 1500, 400), red, 12));
    EXPECT_TRUE(near(at(last, 1500, 1040), white, 12));
}

// The hook samples the process setting before each frame: 2 slides × 90 frames give 180 samples,
// all of them off. The last check shows that the export puts the setting back when it is done.
TEST_F(Mp4Export, TheEncoderGetsNoHugePagesWhileItRuns) {
    // The test ends by expecting huge pages to be on again, which cannot hold in a process that
    // started with them off.
    if (!qm::platform::huge_pages_allowed()) GTEST_SKIP() << "this process was started with huge pages off";
    std::vector<bool> allowed;
    Mp4Options options;
    options.before_frame = [&](std::uint64_t) -> std::expected<void, std::string> {
        allowed.push_back(qm::platform::huge_pages_allowed());
        return {};
    };
    ASSERT_TRUE(export_mp4(source, colour_slides(2), 320, 180, fonts(), dir.path() / "v.mp4", options).has_value());
    ASSERT_EQ(allowed.size(), 180u);
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), true), 0);
    EXPECT_TRUE(qm::platform::huge_pages_allowed());
}

// The chroma planes of yuv420p have half the height of the picture, so 1081 rows lose one and
// become 1080.
TEST_F(Mp4Export, AnOddHeightIsEncodedAtTheEvenHeightBelow) {
    const auto out = dir.path() / "odd.mp4";
    auto frames = export_mp4(source, colour_slides(1), 320, 1081, fonts(), out, {});
    ASSERT_TRUE(frames.has_value()) << frames.error();
    EXPECT_EQ(*frames, 90u);
    const std::string info = probe(out);
    EXPECT_NE(info.find("width=320"), std::string::npos) << info;
    EXPECT_NE(info.find("height=1080"), std::string::npos) << info;
}

TEST(Mp4FrameSize, TheSlidesFittedSizeWithEvenSides) {
    struct Case {
        uint32_t w, h;
        OutputSize want;
    };
    // The long side is held to 7680 and the other side follows in proportion, then drops to an
    // even number: 8192 × 321 scales by 0.9375 to 7680 × 300.9 and becomes 300. Small sizes are
    // raised, so 10 × 10 becomes 64 × 64.
    for (const Case c : {Case{1920, 1080, {1920, 1080}}, Case{8192, 4608, {7680, 4320}}, Case{4608, 8192, {4320, 7680}},
                         Case{321, 181, {320, 180}}, Case{7691, 4327, {7680, 4320}}, Case{8192, 321, {7680, 300}},
                         Case{10, 10, {64, 64}}, Case{65, 65, {64, 64}}})
        EXPECT_EQ(mp4_frame_size(c.w, c.h), c.want) << c.w << " x " << c.h;
}

// The video of an 8192 × 4608 project is 7680 × 4320 with the page in the
// place and shape the editor shows (three frames: one frame a second, no hold).
TEST_F(Mp4Export, ASizePast7680IsScaledWholeToEvenSides) {
    const auto out = dir.path() / "large.mp4";
    Mp4Options options;
    // One frame a second gives a transition of 1 frame, and 0 s gives the minimum hold of 2, so
    // the slide takes three large frames instead of 90.
    options.fps = 1;
    options.seconds_per_slide = 0;
    auto frames = export_mp4(source, {page_and_mark_slide()}, 8192, 4608, fonts(), out, options);
    ASSERT_TRUE(frames.has_value()) << frames.error();
    EXPECT_EQ(*frames, 3u);
    const std::string info = probe(out);
    EXPECT_NE(info.find("width=7680"), std::string::npos) << info;
    EXPECT_NE(info.find("height=4320"), std::string::npos) << info;
    const std::string rgb = run("ffmpeg -v error -i " + quoted("file:" + out.string()) +
                                " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    ASSERT_EQ(rgb.size(), size_t{7680} * 4320 * 3);
    // The page should span 10 to 60 percent of the width, 768 to 4608, and start at 20 percent of
    // the height, 864. It is then 3840 wide and 1920 high, so its 2 : 1 shape survives the
    // scaling. Three pixels of slack allow for edges blurred by half-size chroma.
    const Box page = box_of(reinterpret_cast<const uint8_t*>(rgb.data()), 7680, 4320, 3, red, 60);
    for (const auto& [got, want] : {std::pair{page.x0, 768u}, std::pair{page.x1, 4608u}, std::pair{page.y0, 864u},
                                   std::pair{page.y1, 2784u}})
        EXPECT_NEAR(double(got), double(want), 3.0) << page;
}

TEST_F(Mp4Export, AFailureHalfWayLeavesTheEarlierVideoAndNoTemporary) {
    const auto out = dir.path() / "v.mp4";
    { std::ofstream(out, std::ios::binary) << "an earlier video"; }
    Mp4Options options;
    // Two slides make 180 frames, so frame 50 fails when part of the video has already been
    // written. The hook's text must come back unchanged as the export's own error.
    options.before_frame = [](uint64_t m) -> std::expected<void, std::string> {
        if (m == 50) return std::unexpected(std::string("WriteSample: injected"));
        return {};
    };
    auto frames = export_mp4(source, colour_slides(2), 128, 72, fonts(), out, options);
    ASSERT_FALSE(frames.has_value());
    EXPECT_EQ(frames.error(), "WriteSample: injected");
    EXPECT_EQ(slurp(out), "an earlier video");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "v.mp4"}));
}

// The link must stay a link while the file behind it gets the new video. Replacing the link itself
// would leave the old video in the other folder and cut the connection between the two.
TEST_F(Mp4Export, ADestinationChosenThroughALinkReplacesTheFileItNames) {
    fs::create_directories(dir.path() / "videos");
    const auto real = dir.path() / "videos" / "talk.mp4";
    { std::ofstream(real, std::ios::binary) << "an earlier video"; }
    const auto link = dir.path() / "v.mp4";
    fs::create_symlink(real, link);
    ASSERT_TRUE(export_mp4(source, colour_slides(1), 128, 72, fonts(), link, {}).has_value());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(slurp(real), "an earlier video");
    // An MP4 file opens with a box whose first four bytes are its length and whose next four are
    // its type, "ftyp".
    EXPECT_EQ(slurp(real).substr(4, 4), "ftyp");
    EXPECT_EQ(names_in(dir.path() / "videos"), (std::vector<std::string>{"talk.mp4"}));
}

TEST_F(Mp4Export, AFileThatCannotTakeItsLastBytesFailsAndLeavesTheEarlierVideo) {
    const auto out = dir.path() / "v.mp4";
    // This first run only measures the finished size. The same slides are then exported with a
    // limit one byte lower, so it is the end of the file that does not fit.
    ASSERT_TRUE(export_mp4(source, colour_slides(2), 128, 72, fonts(), out, {}).has_value());
    const auto full = fs::file_size(out);
    { std::ofstream(out, std::ios::binary | std::ios::trunc) << "an earlier video"; }
    auto frames = with_file_size_limit(full - 1, [&] { return export_mp4(source, colour_slides(2), 128, 72, fonts(), out, {}); });
    ASSERT_FALSE(frames.has_value());
    // Searching backwards from position 0 makes this a test of the prefix. It shows that the error
    // came from closing the video and not from writing a frame.
    EXPECT_EQ(frames.error().rfind("Finalize: ", 0), 0u) << frames.error();
    EXPECT_EQ(slurp(out), "an earlier video");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "v.mp4"}));
}

// The hook still returns success at frame 50, so the export has to notice the request by itself.
// As 50 is the last number seen, the hook was not called for frame 51.
TEST_F(Mp4Export, AStopAskedHalfWayEndsAtTheNextFrameAndLeavesTheEarlierVideoAndNoTemporary) {
    const auto out = dir.path() / "v.mp4";
    { std::ofstream(out, std::ios::binary) << "an earlier video"; }
    Mp4Options options;
    std::vector<uint64_t> seen;
    options.before_frame = [&](uint64_t m) -> std::expected<void, std::string> {
        seen.push_back(m);
        if (m == 50) request_export_stop();
        return {};
    };
    auto frames = export_mp4(source, colour_slides(2), 128, 72, fonts(), out, options);
    // The request is withdrawn before the assertions because a failed ASSERT leaves the test at
    // once, and a request still standing could stop the exports of later tests.
    allow_exports();
    ASSERT_FALSE(frames.has_value());
    EXPECT_EQ(frames.error(), k_export_stopped_text);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 50u);
    EXPECT_EQ(slurp(out), "an earlier video");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "v.mp4"}));
}

// For two slides the last frame is 2 × 90 - 1 = 179. No later frame follows that could notice the
// request, so the export has to look once more before it replaces the earlier video.
TEST_F(Mp4Export, AStopAskedWithTheLastFrameLeavesTheEarlierVideo) {
    const auto out = dir.path() / "v.mp4";
    { std::ofstream(out, std::ios::binary) << "an earlier video"; }
    Mp4Options options;
    const std::uint64_t last = frame_schedule(options.fps, options.seconds_per_slide, 2).total_frames - 1;
    options.before_frame = [&](uint64_t m) -> std::expected<void, std::string> {
        if (m == last) request_export_stop();
        return {};
    };
    auto frames = export_mp4(source, colour_slides(2), 128, 72, fonts(), out, options);
    allow_exports();
    ASSERT_FALSE(frames.has_value());
    EXPECT_EQ(frames.error(), k_export_stopped_text);
    EXPECT_EQ(slurp(out), "an earlier video");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "v.mp4"}));
}

TEST_F(Mp4Export, ADestinationNamedLikeAnFfmpegUrlIsAFile) {
    const auto out = dir.path() / "pipe:1";
    auto frames = export_mp4(source, colour_slides(1), 128, 72, fonts(), out, {});
    ASSERT_TRUE(frames.has_value()) << frames.error();
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_NE(probe(out).find("nb_frames=90"), std::string::npos);
}

TEST_F(Mp4Export, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
    // Not writable even for root.
    const fs::path out = "/sys/qm-export-test.mp4";
    // Root can be told that a folder is writable whatever its mode bits say, so a yes from access
    // counts as a reason to skip only for other users.
    if (access("/sys", W_OK) == 0 && getuid() != 0) GTEST_SKIP() << "/sys is writable here";
    auto frames = export_mp4(source, colour_slides(1), 128, 72, fonts(), out, {});
    ASSERT_FALSE(frames.has_value());
    EXPECT_NE(frames.error().find("Permission denied"), std::string::npos) << frames.error();
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Mp4Export, RefusalsComeBeforeAnyFileIsMade) {
    const auto out = dir.path() / "v.mp4";
    auto empty = export_mp4(source, {}, 128, 72, fonts(), out, {});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), "dự án không có slide");

    // The source PDF itself, by its name, through a longer path or through a link, is never replaced.
    const std::string before = slurp(source);
    // The folder "sub" has to exist, since the system resolves "sub/.." only through a real
    // folder.
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(source, dir.path() / "link.mp4");
    for (const fs::path& same : {fs::path(source), dir.path() / "sub" / ".." / "source.pdf", dir.path() / "link.mp4"}) {
        auto refused = export_mp4(source, colour_slides(1), 128, 72, fonts(), same, {});
        ASSERT_FALSE(refused.has_value()) << same;
        EXPECT_EQ(refused.error(), "trùng PDF gốc") << same;
    }
    EXPECT_EQ(slurp(source), before);
    // The helpers are removed here so that the listing at the end shows only what the exports
    // made.
    fs::remove(dir.path() / "link.mp4");
    fs::remove(dir.path() / "sub");

    // A second call while one runs returns at once and leaves the first running.
    std::optional<std::expected<uint64_t, std::string>> inner;
    Mp4Options options;
    options.before_frame = [&](uint64_t m) -> std::expected<void, std::string> {
        if (m == 0) inner = export_mp4(source, colour_slides(1), 128, 72, fonts(), dir.path() / "w.mp4", {});
        return {};
    };
    auto outer = export_mp4(source, colour_slides(1), 128, 72, fonts(), out, options);
    ASSERT_TRUE(inner.has_value());
    ASSERT_FALSE(inner->has_value());
    EXPECT_EQ(inner->error(), "Xuất MP4 đang chạy — đợi hoàn tất rồi thử lại");
    ASSERT_TRUE(outer.has_value()) << outer.error();
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source.pdf", "v.mp4"}));
    // The same destination now succeeds, which shows that the running mark is cleared when an
    // export returns.
    EXPECT_TRUE(export_mp4(source, colour_slides(1), 128, 72, fonts(), dir.path() / "w.mp4", {}).has_value());
}

TEST(Mp4Writer, ErrorsCarryTheMessageAndTheCode) {
    // The code is printed as its 32-bit two's complement pattern, so -0x20464F45 appears as
    // 0xDFB9B0BB.
    EXPECT_EQ(av_error_text(-0x20464F45), "End of file (0xDFB9B0BB)");
}

TEST(Mp4Writer, TheEncoderRunsAtMostThreeFrameThreadsAndNoMoreThanTheProcessors) {
    struct Row {
        unsigned processors, threads;
    };
    // The standard library reports 0 processors when it cannot tell, and that must still give one
    // thread. Up to three the count follows the processors, and beyond that it stays at three.
    for (const Row& row : {Row{0, 1}, Row{1, 1}, Row{2, 2}, Row{3, 3}, Row{4, 3}, Row{15, 3}, Row{128, 3}})
        EXPECT_EQ(mp4_encoder_threads(row.processors), row.threads) << row.processors;
    qm::fixtures::TempDir dir;
    std::FILE* file = std::fopen((dir.path() / "v.mp4").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    auto writer = create_mp4_writer(fileno(file), 64, 48, 10, 0);
    ASSERT_TRUE(writer.has_value()) << writer.error();
    EXPECT_EQ(mp4_writer_threads(**writer), mp4_encoder_threads(std::thread::hardware_concurrency()));
    // The writer works on the descriptor that belongs to this FILE, so it is released while the
    // descriptor is still open.
    writer->reset();
    std::fclose(file);
}

TEST(Mp4Writer, ASpareFilledWhileTheOtherPictureIsEncodedGivesTheSameVideoAsPicturesSetInTurn) {
    constexpr uint32_t W = 96, H = 64;
    std::vector<SlideBitmap> images;
    uint32_t seed = 11;
    for (int i = 0; i < 4; ++i) {
        SlideBitmap b{std::vector<uint8_t>(size_t{W} * H * 4), W, H};
        for (size_t p = 0; p < b.pixels.size(); ++p) {
            seed = seed * 1664525u + 1013904223u;
            // Each picture is a horizontal ramp, made brighter by 40 per picture, with noise of 0
            // to 7 on top. Sums above 255 wrap in the byte, as in the third picture where 190 + 80
            // + 7 = 277 becomes 21. Alpha stays 255.
            b.pixels[p] = p % 4 == 3 ? 255 : uint8_t((p / 4 % W) * 2 + i * 40 + (seed >> 29));
        }
        images.push_back(std::move(b));
    }
    qm::fixtures::TempDir dir;
    // Each picture encoded three times, set in turn or filled as the spare beside the encoding.
    auto video = [&](bool spare) {
        const fs::path path = dir.path() / (spare ? "spare.mp4" : "set.mp4");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // EXPECT is used in this lambda because ASSERT returns without a value, which does not
        // compile in a function that returns a string.
        EXPECT_NE(file, nullptr);
        auto writer = create_mp4_writer(fileno(file), W, H, 10, 0);
        EXPECT_TRUE(writer.has_value()) << writer.error();
        uint64_t m = 0;
        if (!spare) {
            EXPECT_TRUE(set_mp4_picture(**writer, images[0]).has_value());
        }
        for (size_t i = 0; i < images.size(); ++i) {
            // The result is declared before the thread, so it is destroyed after the thread has
            // been joined. It starts as success, which covers the rounds that start no thread.
            std::expected<void, std::string> filled;
            std::jthread beside;
            if (!spare && i > 0) {
                EXPECT_TRUE(set_mp4_picture(**writer, images[i]).has_value());
            }
            if (spare) {
                if (i == 0) {
                    EXPECT_TRUE(set_spare_mp4_picture(**writer, images[0]).has_value());
                }
                // The swap comes first in each round: the picture filled during the last round
                // becomes current, and the other buffer is free for the next one. The first round
                // has no earlier round, so it fills its spare just above.
                use_spare_mp4_picture(**writer);
                if (i + 1 < images.size())
                    beside = std::jthread([&] { filled = set_spare_mp4_picture(**writer, images[i + 1]); });
            }
            // The counter m runs on across pictures, so timestamps rise by a tenth of a second
            // through all 12 frames and match the 10 fps given to the writer.
            for (int r = 0; r < 3; ++r, ++m) EXPECT_TRUE(write_mp4_picture(**writer, m * 1'000'000).has_value());
            // The join has to come before the result is read, before the next swap and before i
            // changes, because the thread uses i and the spare by reference.
            if (beside.joinable()) beside.join();
            EXPECT_TRUE(filled.has_value());
        }
        // Finalizing writes what is still held back, so it must come before the file is closed and
        // read.
        EXPECT_TRUE(finalize_mp4(std::move(*writer)).has_value());
        std::fclose(file);
        return qm::fixtures::slurp(path);
    };
    const auto set = video(false), spare = video(true);
    // Two empty files would compare equal, so the size is checked first. The comparison below
    // reports sizes, where EXPECT_EQ would print whole videos.
    ASSERT_GT(set.size(), 0u);
    EXPECT_TRUE(set == spare) << set.size() << " vs " << spare.size() << " bytes";
    // The pictures differ, so an encoding of the wrong one would show.
    EXPECT_NE(images[1].pixels, images[2].pixels);
}

TEST(Mp4Writer, FfmpegIsOpenedByTheFirstWriterNotAtStart) {
    // A fresh process runs only this test: nothing has asked for a writer yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so it can ask
    // without loading. Exit code 1 means it was there too early, 2 that no writer could be made, 3
    // that it was still absent afterwards, and 0 that the writer brought it in.
    EXPECT_EXIT(
        {
            const auto names = ffmpeg_library_names();
            if (dlopen(names.avcodec.c_str(), RTLD_NOW | RTLD_NOLOAD)) std::_Exit(1);
            qm::fixtures::TempDir dir;
            std::FILE* file = std::fopen((dir.path() / "v.mp4").c_str(), "wb");
            if (!file || !create_mp4_writer(fileno(file), 64, 48, 10, 0)) std::_Exit(2);
            std::_Exit(dlopen(names.avcodec.c_str(), RTLD_NOW | RTLD_NOLOAD) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Mp4Writer, AMissingFfmpegLibraryIsAnErrorNamingIt) {
    const auto names = ffmpeg_library_names();
    EXPECT_EQ(names.avcodec.rfind("libavcodec.so.", 0), 0u);
    EXPECT_TRUE(probe_ffmpeg(names).has_value());
    struct Row {
        std::string FfmpegLibraryNames::*library;
        const char* name;
    };
    // Each row replaces one name and keeps the other two valid, so the error has to come from that
    // library and must name it.
    for (const Row& row : {Row{&FfmpegLibraryNames::avutil, "libavutil.so.0-absent"},
                           Row{&FfmpegLibraryNames::avcodec, "libavcodec.so.0-absent"},
                           Row{&FfmpegLibraryNames::avformat, "libavformat.so.0-absent"}}) {
        auto missing = names;
        missing.*row.library = row.name;
        const auto probed = probe_ffmpeg(missing);
        ASSERT_FALSE(probed.has_value()) << row.name;
        EXPECT_NE(probed.error().find(row.name), std::string::npos) << probed.error();
    }
    // A library that is there but is not FFmpeg lacks the functions.
    auto wrong = names;
    // zlib loads without trouble, so this reaches the later step in which functions are looked up,
    // and the error has to name the missing function.
    wrong.avformat = "libz.so.1";
    const auto probed = probe_ffmpeg(wrong);
    ASSERT_FALSE(probed.has_value());
    EXPECT_NE(probed.error().find("undefined symbol: av_interleaved_write_frame"), std::string::npos) << probed.error();
}
