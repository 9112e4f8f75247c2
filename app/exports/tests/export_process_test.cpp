// The built program, offscreen, driven through its command folder: slides made
// from a source PDF, then exported as a PDF and as an MP4 video, both read back.
#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"
#include "qm/export/mp4.hpp"
#include "qm/fixtures/driver_harness.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::slurp;
using QOH = QPDFObjectHandle;

namespace {

// Every entry is listed, names with a leading dot included, because the tests count an export's
// hidden temporary file with it. Directory iteration has no set order, so the names are sorted
// before callers compare them with a fixed list. A missing folder throws.
std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A click on the round stop button right of the status pill (320 × 36,
// centred, 122 px above the bottom) of a window of that size.
std::string stop_button_click(double width, double height)
{
    // For a window 1920 × 1080 the pill starts at (1920 - 320) / 2 = 800 and ends at 1120, so the
    // click falls at x 1146. Its y is 1080 - 122 + 18 = 976, half the pill's height below its top
    // edge.
    return nlohmann::json{{"act", "click"}, {"x", (width - 320) / 2 + 320 + 8 + 18}, {"y", height - 122 + 18}}.dump();
}

// Decodes the stream through all its filters, so callers can search for plain operators whatever
// compression the writer chose. The length is passed along, so bytes after a zero byte are kept.
std::string stream_text(QOH stream)
{
    auto data = stream.getStreamData(qpdf_dl_all);
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// `packets` counts what the container holds and `decoded` what the decoder gave back. They agree
// only when each packet of the stream yielded a frame, so the tests compare both with the expected
// count.
struct VideoFacts {
    std::string codec;
    int width = 0;
    int height = 0;
    AVRational rate{0, 1};
    std::int64_t packets = 0;
    std::int64_t decoded = 0;
};

// The video stream of `path` as FFmpeg reads it: every packet counted and decoded.
std::optional<VideoFacts> read_video(const fs::path& path)
{
    // Starts as null so that avformat_open_input allocates the context. On failure that call frees
    // it again, and nothing else has been allocated yet, so the early return has nothing to
    // release.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<VideoFacts> facts;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Both a failed probe and a file without a video stream give a negative index, which skips the
    // decoding and leaves `facts` empty.
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        const AVStream* stream = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (decoder && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 &&
            avcodec_open2(decoder, codec, nullptr) >= 0) {
            VideoFacts f;
            f.codec = codec->name;
            f.width = stream->codecpar->width;
            f.height = stream->codecpar->height;
            f.rate = stream->avg_frame_rate;
            // One packet may give no frame or several, so frames are taken until the decoder
            // reports that it needs more input or has ended. Emptying it after each packet also
            // leaves it ready to accept the next one.
            auto drain = [&] {
                while (avcodec_receive_frame(decoder, frame) >= 0) {
                    ++f.decoded;
                    av_frame_unref(frame);
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                // Packets of other streams are not counted, but they still reach the unref below,
                // which must run before the packet is used again.
                if (packet->stream_index == index) {
                    ++f.packets;
                    // A packet the decoder rejects stays in the packet count but adds no frame, so
                    // damage shows up as `decoded` falling short.
                    if (avcodec_send_packet(decoder, packet) >= 0)
                        drain();
                }
                av_packet_unref(packet);
            }
            // The null packet tells the decoder that the input has ended. Frames it held back for
            // reordering come out only now; without this step the last ones would be missing from
            // the count.
            avcodec_send_packet(decoder, nullptr);
            drain();
            // Set only here, after the whole stream has been read, so an empty result means that
            // the file could not be opened or that no decoder could be started.
            facts = f;
        }
    }
    // Every path after a successful open ends here. The free functions accept pointers that are
    // still null, as `decoder` is when no video stream was found.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return facts;
}

} // namespace

// A single run makes the deck, exports it twice and exits. The PDF is checked by its structure and
// operators, the video by its decoded frames, and the folder listing at the end covers what both
// exports left behind.
TEST(ExportProcess, SlidesMadeInTheProgramExportAsVectorPdfAndAsVideo)
{
    qm::fixtures::TempDir dir{"export-process"};
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(3)));
    const fs::path out = dir.path() / "out";
    // The exports get a folder of their own, apart from the source PDF, so the last listing can
    // name its exact contents.
    fs::create_directory(out);
    const fs::path pdf = out / "deck.pdf";
    const fs::path video = out / "loop.mp4";
    DriverHarness h(QM_QUILLMERE_EXE, {source.string()},
                    {{"QM_TEST_EXPORT_PDF", pdf.string()}, {"QM_TEST_EXPORT_MP4", video.string()},
                     {"QM_STDERR_DIRECT", "1"}});
    ASSERT_TRUE(h.started());
    // The pages must be known before any of them is placed by index, so the state is asked for
    // until it reports all three.
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("pages", 0) == 3; }))
        << h.stderr_text();

    // Slide 1: page 1. Slide 2: a copy of it, then page 3 and a rectangle mark.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    // The order matters: the copy is made while slide 1 holds only page 1, and the later page and
    // mark are expected on the copy. The state check below proves it with one item on slide 1, and
    // two items and a mark on slide 2.
    ASSERT_TRUE(h.send(R"({"act":"slide","op":"duplicate","idx":0})"));
    ASSERT_TRUE(h.send(R"({"act":"place","idx":2})"));
    ASSERT_TRUE(h.send(R"({"act":"mark"})"));
    const auto made = h.send_until(R"({"act":"state"})", [](const auto& r) {
        const auto& slides = r["project"]["slides"];
        return slides.size() == 2 && slides[0]["items"].size() == 1 && slides[1]["items"].size() == 2 &&
               slides[1]["marks"].size() == 1;
    });
    ASSERT_TRUE(made) << h.stderr_text();

    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"pdf"})"));
    // The long wait is for either outcome, by the prefix alone. The next line then checks for
    // success, so a failed export is reported soon after it ends instead of after the full 120
    // seconds.
    ASSERT_TRUE(h.wait_for_stderr("[M5] export pdf: ", std::chrono::seconds(120))) << h.stderr_text();
    EXPECT_TRUE(h.wait_for_stderr("[M5] export pdf: Ok(\"" + pdf.string() + "\")")) << h.stderr_text();

    {
        QPDF q;
        q.processFile(pdf.c_str());
        auto pages = QPDFPageDocumentHelper(q).getAllPages();
        ASSERT_EQ(pages.size(), 2u);
        // Slide 1 holds one page: its own content stream, framed, no form.
        // Slide 2 holds two: a form each.
        const std::vector<std::set<std::string>> forms{{}, {"/X1", "/X2"}};
        // Indexed like the forms: /X1 must hold the first text and /X2 the second. They are pages
        // 1 and 3 because the program was given the zero-based indexes 0 and 2.
        const char* texts[] = {"(Page 1) Tj", "(Page 3) Tj"};
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i);
            QOH page = pages[i].getObjectHandle();
            EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 1920 1080 ]");
            QOH xobjects = page.getKey("/Resources").getKey("/XObject");
            // A slide without forms may have no /XObject dictionary at all, which is treated as an
            // empty set of names. The check is fatal because the loop below looks up each of these
            // names.
            ASSERT_EQ(xobjects.isDictionary() ? xobjects.getKeys() : std::set<std::string>{}, forms[i]);
            if (forms[i].empty()) {
                QOH contents = page.getKey("/Contents");
                ASSERT_TRUE(contents.isArray());
                // The contents are an array here, with the source page's own stream as its second
                // entry, after the one that opens the frame.
                EXPECT_NE(stream_text(contents.getArrayItem(1)).find(texts[0]), std::string::npos);
            }
            // Each form holds its source page's own operators.
            for (std::size_t k = 0; k < forms[i].size(); ++k) {
                QOH form = xobjects.getKey("/X" + std::to_string(k + 1));
                EXPECT_TRUE(form.getDict().getKey("/Subtype").isNameAndEquals("/Form"));
                EXPECT_NE(stream_text(form).find(texts[k]), std::string::npos);
            }
        }
        // Unlike slide 1, this slide's /Contents is read as one stream, since its pages are drawn
        // by calling forms.
        const std::string second = stream_text(pages[1].getObjectHandle().getKey("/Contents"));
        EXPECT_NE(second.find("/X2 Do"), std::string::npos) << second;
        EXPECT_NE(second.find(" re\nS\nQ"), std::string::npos) << second;  // the rectangle's outline
        // Looks at every object in the file, not just those the pages refer to, so a page turned
        // into a picture would be found wherever it was stored.
        for (auto& obj : q.getAllObjects())
            if (obj.isStream()) {
                EXPECT_FALSE(obj.getDict().getKey("/Subtype").isNameAndEquals("/Image"));
            }
    }

    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"mp4"})"));
    ASSERT_TRUE(h.wait_for_stderr("[M8] export mp4: ", std::chrono::seconds(240))) << h.stderr_text();
    // The expected count comes from the exporter's own schedule for two slides. The same number
    // must then appear in the log, in the container's packets and in the decoded frames.
    const auto frames = qm::exporter::frame_schedule(30, 3.0f, 2).total_frames;
    EXPECT_TRUE(h.wait_for_stderr("[M8] export mp4: Ok(" + std::to_string(frames) + ")")) << h.stderr_text();
    EXPECT_TRUE(h.wait_for_stderr("[mp4] compose 1/2 (50%)\n")) << h.stderr_text();
    EXPECT_TRUE(h.wait_for_stderr("[mp4] compose 2/2 (100%)\n")) << h.stderr_text();

    const auto facts = read_video(video);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->codec, "h264");
    EXPECT_EQ(facts->width, 1920);
    EXPECT_EQ(facts->height, 1080);
    EXPECT_EQ(facts->rate.num, 30);
    EXPECT_EQ(facts->rate.den, 1);
    EXPECT_EQ(facts->packets, static_cast<std::int64_t>(frames));
    EXPECT_EQ(facts->decoded, static_cast<std::int64_t>(frames));

    // Only the two files: no temporary left beside them.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"deck.pdf", "loop.mp4"}));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

namespace {

// A project of `n` slides over the 3 pages of `source`, one page on each.
void write_project(const fs::path& target, const fs::path& source, std::uint32_t n)
{
    qm::core::Project project;
    for (std::uint32_t i = 0; i < n; ++i) {
        qm::core::Slide slide;
        qm::core::PlacedPage page;
        // Taking the id from the project's counter keeps ids unique across slides and leaves the
        // counter past the last one used.
        page.id = project.next_id++;
        // Slides 0, 1 and 2 take pages 0, 1 and 2, and slide 3 starts again at page 0, so any `n`
        // stays within a three-page source.
        page.page = i % 3;
        page.x = 10;
        page.y = 10;
        page.w = 80;
        page.aspect = 0.7071f;
        page.z = 1;
        slide.items.push_back(page);
        project.slides.push_back(std::move(slide));
    }
    const auto json = qm::core::write_project_json(
        qm::core::build_project_record(project, 1920, 1080, "slide", false, {0.7071f, 0.7071f, 0.7071f}, "source.pdf"));
    // A fatal check needs a function that returns void, and it leaves only this helper. The
    // calling test carries on, and would then fail while waiting for the project to load.
    ASSERT_TRUE(json) << json.error();
    ASSERT_TRUE(qm::core::save_project_file(target, *json, source, {}));
}

// The empty case is tested first because front() on an empty string is undefined.
bool hidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

} // namespace

// The program is closed in the middle of an export, once for images and once for a video. What
// remains on disk must be either nothing or the complete export.
TEST(ExportProcess, ClosingTheProgramDuringAnExportLeavesNoHiddenFiles)
{
    // Enough slides that the export is still at work when the 5 ms poll below notices its first
    // hidden file. Being constexpr, the number can be used in the state lambda without a capture.
    constexpr std::uint32_t slides = 300;
    struct Case {
        const char* op;
        const char* variable;
        const char* name;  // the destination inside the case's folder
    };
    for (const Case c : {Case{"img", "QM_TEST_EXPORT_IMG", "images"}, Case{"mp4", "QM_TEST_EXPORT_MP4", "loop.mp4"}}) {
        SCOPED_TRACE(c.op);
        qm::fixtures::TempDir dir{"export-close"};
        const fs::path source = dir.path() / "source.pdf";
        ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(3)));
        const fs::path project = dir.path() / "deck.pdfqm";
        write_project(project, source, slides);
        const fs::path out = dir.path() / "out";
        fs::create_directory(out);
        const fs::path destination = out / c.name;
        DriverHarness h(QM_QUILLMERE_EXE, {project.string()}, {{c.variable, destination.string()}, {"QM_STDERR_DIRECT", "1"}});
        ASSERT_TRUE(h.started());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
            return r.value("pages", 0) == 3 && r["project"]["slides"].size() == slides;
        })) << h.stderr_text();
        ASSERT_TRUE(h.send(nlohmann::json{{"act", "pdf"}, {"op", c.op}}.dump()));

        // Closed as soon as the export has written something of its own.
        const fs::path written = c.op == std::string("img") ? destination : out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The images go into a folder that the export makes itself, so hidden files are looked for
        // inside the destination. The video's hidden file stands beside its destination, so there
        // `out` is searched.
        auto has_hidden = [&] {
            // The images folder may not exist yet while this polls. With an error code, that
            // counts as no hidden file instead of throwing.
            std::error_code ec;
            if (!fs::is_directory(written, ec))
                return false;
            for (const auto& e : fs::directory_iterator(written, ec))
                if (hidden(e.path().filename().string()))
                    return true;
            return false;
        };
        while (!has_hidden() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(has_hidden()) << h.stderr_text();
        // The listing below is taken only after the program has ended, so no export can still be
        // adding or removing files. Exit code 0 shows that a running job does not turn closing
        // into a failure.
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();

        // Nothing half-written: no hidden file, and either no export or all of it.
        std::vector<std::string> names;
        // Recursive because the images lie one level down, in out/images. Folders are left out, so
        // an empty images folder counts as no export.
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        for (const auto& name : names)
            EXPECT_FALSE(hidden(name)) << name;
        // Here 0 or 300 images pass and 137 would fail; for the video it is 0 or 1. The operation
        // is compared as a std::string because comparing two char pointers would compare
        // addresses.
        const std::size_t whole = c.op == std::string("img") ? slides : 1;
        EXPECT_TRUE(names.empty() || names.size() == whole) << names.size();
    }
}

// A video stopped with the button beside its progress: no file of its own is
// left, the earlier video of that name keeps its bytes, the status says so,
// and the next export runs to its end.
TEST(ExportProcess, AVideoStoppedFromTheWindowLeavesTheEarlierFileAndTheNextOneRuns)
{
    // Five slides at 90 frames each make 450, the number written out in the status text near the
    // end of this test. The two must change together.
    constexpr std::uint32_t slides = 5;
    qm::fixtures::TempDir dir{"export-stop"};
    const fs::path source = dir.path() / "source.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(3)));
    const fs::path project = dir.path() / "deck.pdfqm";
    write_project(project, source, slides);
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    const fs::path video = out / "loop.mp4";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the program starts.
    std::ofstream(video, std::ios::binary) << "earlier video";
    DriverHarness h(QM_QUILLMERE_EXE, {project.string()}, {{"QM_TEST_EXPORT_MP4", video.string()}, {"QM_STDERR_DIRECT", "1"}});
    ASSERT_TRUE(h.started());
    const auto ready = h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("pages", 0) == 3 && r["project"]["slides"].size() == slides;
    });
    ASSERT_TRUE(ready) << h.stderr_text();
    // The click position depends on the real window size, so it is taken from the state record. A
    // missing width reads as 0 and stops the test before anything is clicked at a wrong place.
    const double width = ready->record.value("width", 0.0), height = ready->record.value("height", 0.0);
    ASSERT_GT(width, 0);
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"mp4"})"));

    // Stopped once the video's hidden file is there: frames are being written.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The earlier video is already one entry, so a second name means that the export's temporary
    // file has appeared.
    auto names_now = [&] { return names_in(out); };
    while (names_now().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(names_now().size(), 2u) << h.stderr_text();
    // The click takes effect only while a stop is offered: stop_offered wants a running job that
    // is neither stopping nor publishing, and stop_export_from_window also wants the busy flag
    // set.
    ASSERT_TRUE(h.send(stop_button_click(width, height)));
    ASSERT_TRUE(h.wait_for_stderr("[M8] export mp4: Err(\"export stopped\")", std::chrono::seconds(120)))
        << h.stderr_text();
    // stopped_text hands a Vietnamese string to i18n::tr, and the status is compared with its
    // English form, so this check depends on the program running in English.
    EXPECT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("status", std::string()) == "Export stopped — no file written";
    })) << h.stderr_text();
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"loop.mp4"}));
    EXPECT_EQ(slurp(video), "earlier video");

    // The next export: asked again while the stopped job may still be letting go of the busy flag.
    const std::string done = "[M8] export mp4: Ok(" + std::to_string(slides * 90) + ")";
    const std::string refused = "Export in progress — wait for it to finish";
    // Each attempt asks once and then waits for success or for a new refusal; only a refusal leads
    // to another try soon. The loop ends as soon as the success line is in the log, or after 50
    // attempts.
    for (int attempt = 0; attempt < 50 && h.stderr_text().find(done) == std::string::npos; ++attempt) {
        // Counted before asking, because refusals of earlier attempts stay in the log. If one is
        // already there, this attempt counts as refused only when a second appears.
        const std::size_t refusals = qm::fixtures::count_of(h.stderr_text(), refused);
        ASSERT_TRUE(h.send(R"({"act":"pdf","op":"mp4"})"));
        const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        // Checking that the program still runs keeps a crash from using up the whole 240 seconds.
        while (std::chrono::steady_clock::now() < asked && h.running()) {
            const std::string err = h.stderr_text();
            if (err.find(done) != std::string::npos || qm::fixtures::count_of(err, refused) > refusals)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_NE(h.stderr_text().find(done), std::string::npos) << h.stderr_text();
    EXPECT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("status", std::string()).starts_with("Exported MP4 (450 frames) → loop.mp4");
    })) << h.stderr_text();
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"loop.mp4"}));
    // The earlier file held only a few words of text, which FFmpeg could not open as a video, so
    // decoding all 450 frames proves that the file was replaced.
    const auto facts = read_video(video);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->decoded, slides * 90);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// The window reads its PDF through the file it holds open. Cut short in place,
// that file no longer holds the pages the slides were made on: the exports and
// an added PDF are refused before anything reads it, with the reason, and
// nothing names the descriptor's /proc name.
TEST(ExportProcess, APdfCutShortInPlaceIsNeitherExportedNorMergedFrom)
{
    qm::fixtures::TempDir dir{"export-cut"};
    const fs::path source = dir.path() / "plan sheets.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(3)));
    const fs::path added = dir.path() / "more.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(added, qm::fixtures::pages(1)));
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    // The language is fixed because the refusals are compared with their English wording.
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", source.string()},
                    {{"QM_TEST_EXPORT_PDF", (out / "deck.pdf").string()},
                     {"QM_TEST_EXPORT_IMG", (out / "images").string()},
                     {"QM_TEST_OPEN_PDF", added.string()},
                     {"QM_STDERR_DIRECT", "1"}});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("pages", 0) == 3; }))
        << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r["project"]["slides"].size() == 1 && r["project"]["slides"][0]["items"].size() == 1;
    })) << h.stderr_text();

    // Written over in place, as a careless copy does: the held file itself is cut.
    {
        // The bytes must be read before the stream opens, since opening with trunc empties the
        // file. Truncating keeps the same file behind the path, so the program's open handle sees
        // the cut; putting a new file in its place would leave the held one whole.
        const std::string bytes = slurp(source);
        std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes.substr(0, 300);
    }

    const std::string refused = "[M5] Export failed: the source PDF changed on disk since it was opened";
    // Waits for a total, not for one line, because both exports log the same text. The final count
    // is taken afresh, so a line that arrives just as time runs out still counts.
    const auto refusals_reach = [&](std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (qm::fixtures::count_of(h.stderr_text(), refused) < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return qm::fixtures::count_of(h.stderr_text(), refused) >= n;
    };
    std::size_t seen = 0;
    for (const char* op : {"pdf", "img"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(h.send(nlohmann::json{{"act", "pdf"}, {"op", op}}.dump()));
        // The total wanted is 1 after the PDF and 2 after the images, so the first refusal cannot
        // stand in for the second.
        ASSERT_TRUE(refusals_reach(++seen)) << h.stderr_text();
    }
    EXPECT_FALSE(fs::exists(out / "deck.pdf"));
    EXPECT_FALSE(fs::exists(out / "images"));

    // The PDF being added is intact. The failure must come from the cut source, which the full
    // status text below confirms.
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"add-pdf"})"));
    // Waits for the prefix only, so that a wrong reason is shown by the comparison below instead
    // of ending in a timeout.
    const auto failed = h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("status", std::string()).starts_with("Add PDF failed");
    });
    ASSERT_TRUE(failed) << h.stderr_text();
    EXPECT_EQ(failed->record.value("status", std::string()),
              "Add PDF failed: the source PDF changed on disk since it was opened");
    // Nor do the engine's warnings about the damaged file name the descriptor.
    EXPECT_EQ(h.stderr_text().find("/fd/"), std::string::npos) << h.stderr_text();
}

namespace {

// Pixels are stored row by row, four bytes each, with no padding. At width 1920, pixel (10, 2)
// starts at byte (2 × 1920 + 10) × 4 = 15400. `at` drops the alpha and does not check its range,
// so callers must stay inside the image.
struct Rgba {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<int, 3> at(std::uint32_t x, std::uint32_t y) const
    {
        const auto* p = &pixels[(std::size_t{y} * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

std::optional<Rgba> read_png(const fs::path& file)
{
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return std::nullopt;
    // Must come after the header is read, which fills in the file's own format, and before the
    // buffer is sized, because PNG_IMAGE_SIZE depends on it. libpng then converts any PNG to four
    // bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    Rgba out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// The first page of a PDF as `mutool draw` rasterises it at 72 dpi.
std::optional<Rgba> mutool_first_page(const fs::path& pdf, const fs::path& dir)
{
    const fs::path png = dir / "mutool-page.png";
    // At 72 dpi one point becomes one pixel, so a 1920 × 1080 point slide comes out as 1920 × 1080
    // pixels and can be compared directly with the exported image. The quotes keep spaces in the
    // paths intact.
    const std::string command = "mutool draw -q -r 72 -o '" + png.string() + "' '" + pdf.string() + "' 1 2>/dev/null";
    // A missing mutool also gives a nonzero status, so the geometry test fails without it instead
    // of being skipped.
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    auto page = read_png(png);
    fs::remove(png);
    return page;
}

// Each channel is judged by itself and the limit is included: with a tolerance of 12, 200 against
// 212 passes, while 213 in a single channel fails.
bool near(std::array<int, 3> a, std::array<int, 3> b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

} // namespace

// Pages turned, cropped off a moved origin, reversed, of a user unit, 10 pt
// and 14,400 pt long, placed in the program: each frame takes the page's
// shape as a viewer shows it, the image export draws it turned as a viewer
// does, and the vector deck lands every page exactly there.
TEST(ExportProcess, PagesOfOddGeometryLandInTheVectorDeckWhereTheImagesShowThem)
{
    namespace fx = qm::fixtures;
    qm::fixtures::TempDir dir{"export-geometry"};
    const auto list = fx::odd_geometry_list();
    const fs::path source = dir.path() / "odd.pdf";
    ASSERT_TRUE(fx::write_pdf(source, fx::odd_geometry(list)));
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    const fs::path pdf = out / "deck.pdf";
    const fs::path images = out / "images";
    DriverHarness h(QM_QUILLMERE_EXE, {source.string()},
                    {{"QM_TEST_EXPORT_PDF", pdf.string()}, {"QM_TEST_EXPORT_IMG", images.string()},
                     {"QM_STDERR_DIRECT", "1"}});
    ASSERT_TRUE(h.started());
    const auto n = static_cast<int>(list.size());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [&](const auto& r) { return r.value("pages", 0) == n; }))
        << h.stderr_text();
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(h.send(nlohmann::json{{"act", "place"}, {"idx", i}}.dump()));
    const auto placed = h.send_until(R"({"act":"state"})", [&](const auto& r) {
        const auto& slides = r["project"]["slides"];
        return slides.size() == 1 && slides[0]["items"].size() == list.size();
    });
    ASSERT_TRUE(placed) << h.stderr_text();
    const auto items = placed->record["project"]["slides"][0]["items"];
    for (const auto& item : items) {
        // Items are matched to source pages by their own page index, so their order on the slide
        // does not matter. The range check below protects the lookups in `list`.
        const auto page = item["page"].get<std::size_t>();
        SCOPED_TRACE(page);
        ASSERT_LT(page, list.size());
        const auto v = fx::visible_box(list[page]);
        const int turn = fx::shown_turn(list[page].rotate);
        double aspect = (v[2] - v[0]) / (v[3] - v[1]);
        // A quarter turn swaps the sides: a visible box of 200 by 100 has aspect 2 and is shown
        // with aspect 0.5. A user unit scales both sides alike and so cancels out.
        if (turn == 90 || turn == 270)
            aspect = 1 / aspect;
        // The tolerance is relative, since the very long pages give aspects far from 1, where a
        // fixed margin would be too loose or too strict.
        EXPECT_NEAR(item["aspect"].get<double>(), aspect, aspect * 1e-4);
    }

    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"pdf"})"));
    ASSERT_TRUE(h.wait_for_stderr("[M5] export pdf: ", std::chrono::seconds(120))) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("[M5] export pdf: Ok(")) << h.stderr_text();
    // Sent only after the PDF has finished, because the program refuses a second export while one
    // is running.
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"img"})"));
    ASSERT_TRUE(h.wait_for_stderr("[M5] export images: ", std::chrono::seconds(120))) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("[M5] export images: Ok(1)")) << h.stderr_text();

    const auto image = read_png(images / "Slide 01.png");
    ASSERT_TRUE(image);
    const auto drawn = mutool_first_page(pdf, dir.path());
    ASSERT_TRUE(drawn);
    // Both sizes must match before any pixel is read, because the same coordinates index both
    // buffers below.
    ASSERT_EQ(drawn->width, image->width);
    ASSERT_EQ(drawn->height, image->height);
    const double W = image->width, H = image->height;
    // Every frame's quadrants as a viewer turns them, in both files.
    double edges = 0;
    for (const auto& item : items) {
        const auto page = item["page"].get<std::size_t>();
        SCOPED_TRACE(page);
        // Positions and widths are percentages of the slide, and the height follows from the
        // aspect. On a 1920 wide slide, x 10 is pixel 192, and w 20 with aspect 0.5 gives a frame
        // 384 wide and 768 high.
        const double x0 = item["x"].get<double>() * W / 100, y0 = item["y"].get<double>() * H / 100;
        const double fw = item["w"].get<double>() * W / 100, fh = fw / item["aspect"].get<double>();
        edges += 2 * (fw + fh);
        const auto shown = fx::shown_quadrants(list[page].rotate);
        for (int q = 0; q < 4; ++q) {
            // Quadrants run top left, top right, bottom left, bottom right: q % 2 picks the right
            // half and q / 2 the lower one. Each sample is taken at the middle of its quadrant,
            // away from the blended edges.
            const auto x = static_cast<std::uint32_t>(x0 + fw * (q % 2 ? 0.75 : 0.25));
            const auto y = static_cast<std::uint32_t>(y0 + fh * (q / 2 ? 0.75 : 0.25));
            const auto want = shown[static_cast<std::size_t>(q)];
            EXPECT_TRUE(near(image->at(x, y), {want.r, want.g, want.b}, 12)) << "image, quadrant " << q;
            EXPECT_TRUE(near(drawn->at(x, y), {want.r, want.g, want.b}, 12)) << "deck, quadrant " << q;
        }
    }
    // Beyond that, the two differ only along the frames' anti-aliased edges.
    int differing = 0;
    for (std::uint32_t y = 0; y < image->height; ++y)
        for (std::uint32_t x = 0; x < image->width; ++x)
            differing += !near(image->at(x, y), drawn->at(x, y), 48);
    // The allowance is two pixels for each pixel of frame outline. A frame of 384 × 768 has an
    // outline of 2304 and so adds 4608; a page shifted or turned wrongly would differ over its
    // area and exceed it.
    EXPECT_LE(differing, static_cast<int>(2 * edges));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// A vector PDF stopped through the real program while it writes the deck
// (the program held there by its test switch, so nothing races): with the
// button beside the status while QPDF writes, and with File › Stop export once
// the deck is all written and waits for its rename. The earlier deck keeps its
// bytes and nothing of the run is left.
TEST(ExportProcess, APdfStoppedFromTheWindowWhileItWritesKeepsTheEarlierDeck)
{
    // `phase` is both the value given to the test switch and the word expected in the program's
    // held line. `control` picks how the stop is asked for at that point.
    struct Case {
        const char* phase;
        const char* control;
    };
    for (const Case c : {Case{"writing", "button"}, Case{"publishing", "menu"}}) {
        SCOPED_TRACE(c.phase);
        qm::fixtures::TempDir dir{"export-pdf-stop"};
        const fs::path source = dir.path() / "source.pdf";
        ASSERT_TRUE(qm::fixtures::write_pdf(source, qm::fixtures::pages(3)));
        const fs::path project = dir.path() / "deck.pdfqm";
        write_project(project, source, 30);
        const fs::path out = dir.path() / "out";
        fs::create_directory(out);
        const fs::path pdf = out / "deck.pdf";
        std::ofstream(pdf, std::ios::binary) << "earlier deck";
        DriverHarness h(QM_QUILLMERE_EXE, {project.string()},
                        {{"QM_TEST_EXPORT_PDF", pdf.string()}, {"QM_TEST_EXPORT_HOLD", c.phase},
                         {"QM_STDERR_DIRECT", "1"}});
        ASSERT_TRUE(h.started());
        const auto ready = h.send_until(R"({"act":"state"})", [](const auto& r) {
            return r.value("pages", 0) == 3 && r["project"]["slides"].size() == 30;
        });
        ASSERT_TRUE(ready) << h.stderr_text();
        const double width = ready->record.value("width", 0.0), height = ready->record.value("height", 0.0);
        // The menu row is clicked at y 577, so the window must be tall enough to contain it.
        ASSERT_GT(height, 620);
        ASSERT_TRUE(h.send(R"({"act":"pdf","op":"pdf"})"));
        // Once this line appears the job is waiting, so the folder can be listed right away,
        // without polling, and the stop cannot come too late.
        ASSERT_TRUE(h.wait_for_stderr(std::string("[export] held for a stop: ") + c.phase, std::chrono::seconds(120)))
            << h.stderr_text();
        // The deck's temporary is there beside the earlier deck.
        EXPECT_EQ(names_in(out).size(), 2u);
        if (c.control == std::string("button")) {
            ASSERT_TRUE(h.send(stop_button_click(width, height)));
        } else {
            // The last row of the file menu's card (408 wide, 24 from the right, rows 46 high).
            ASSERT_TRUE(h.send(R"({"act":"menu"})"));
            // The card's left edge is 408 + 24 = 432 from the right side. The row's top is at 56 +
            // 498 = 554, and 23 is half its height, so the click is at y 577; in a window 1920
            // wide, x is 1692.
            ASSERT_TRUE(h.send(nlohmann::json{{"act", "click"}, {"x", width - 432 + 6 + 198}, {"y", 56 + 498 + 23}}.dump()));
        }
        ASSERT_TRUE(h.wait_for_stderr("[M5] export pdf: Err(\"export stopped\")", std::chrono::seconds(120)))
            << h.stderr_text();
        // stop_export_from_window logs this text only after the job has accepted the request. A
        // stop that came too late would return earlier and leave the line out.
        EXPECT_TRUE(h.wait_for_stderr("[M5] Stopping export…")) << h.stderr_text();
        EXPECT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
            return r.value("status", std::string()) == "Export stopped — no file written";
        })) << h.stderr_text();
        // The temporary seen during the hold must be gone, and the bytes checked next show that
        // the rename never happened, even in the case where the new deck was already complete.
        EXPECT_EQ(names_in(out), (std::vector<std::string>{"deck.pdf"}));
        EXPECT_EQ(slurp(pdf), "earlier deck");
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    }
}
