// The presenter window in the built program, driven through its command
// folder: on one 1920 x 1080 offscreen screen (F5, then F6), on two screens
// (F5 alone), and under QM_TEST_PRESENTER.
#include <gtest/gtest.h>
#include <qm/export/compositor.hpp>
#include <qm/export/text_fonts.hpp>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using qm::fixtures::DriverHarness;
using nlohmann::json;

namespace {

// The slides as the record shows them (pages only: these cases draw no marks).
std::vector<qm::core::Slide> slides_of(const json& record)
{
    std::vector<qm::core::Slide> out;
    for (const auto& s : record["project"]["slides"]) {
        qm::core::Slide slide;
        // Crop, stacking order and aspect are carried over with the position, since the pictures
        // composed from these slides are later compared byte for byte with the program's own.
        for (const auto& it : s["items"]) {
            qm::core::PlacedPage p;
            p.id = it["id"].get<std::uint64_t>();
            p.page = it["page"].get<std::uint32_t>();
            p.x = it["x"].get<float>();
            p.y = it["y"].get<float>();
            p.w = it["w"].get<float>();
            p.aspect = it["aspect"].get<float>();
            p.crop.left = it["crop"]["left"].get<float>();
            p.crop.right = it["crop"]["right"].get<float>();
            p.crop.top = it["crop"]["top"].get<float>();
            p.crop.bottom = it["crop"]["bottom"].get<float>();
            p.z = it["z"].get<std::uint32_t>();
            slide.items.push_back(p);
        }
        out.push_back(std::move(slide));
    }
    return out;
}

// The expected pixels of one slide at 960 x 540. A failure returns a short message in their place.
// It cannot equal a frame of 960 * 540 * 4 = 2073600 bytes, so the comparison that uses it fails.
std::string composed(const std::filesystem::path& pdf, const std::vector<qm::core::Slide>& slides, std::size_t index)
{
    auto fonts = qm::exporter::load_export_fonts();
    if (!fonts)
        return "fonts: " + fonts.error();
    auto list = qm::exporter::compose_slides(pdf.string(), slides, {index}, 960, 540, *fonts);
    if (!list || list->empty())
        return "compose failed";
    const auto& px = list->front().pixels;
    return std::string(px.begin(), px.end());
}

// A file that does not exist yet reads as empty, which lets a caller poll for it.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each page is one flat colour, so pictures of different pages cannot be mistaken for each other.
// The stream closes when the function returns, so the file is complete before the program is
// started on it.
std::filesystem::path three_page_pdf(const qm::fixtures::TempDir& dir)
{
    const auto pdf = dir / "three.pdf";
    std::ofstream out(pdf, std::ios::binary);
    const std::vector<qm::fixtures::Rgb> colours = {{200, 40, 40}, {40, 160, 60}, {30, 60, 200}};
    out << qm::fixtures::flat_colour_pages(colours, qm::fixtures::PageSize{1600, 900});
    return pdf;
}

// Three slides that differ: page 0 on each, and pages 1 and 2 on the second and third.
std::optional<qm::fixtures::DriverReply> build_three(DriverHarness& h)
{
    // The document has to be loaded and idle before commands act on it. The defaults, 0 pages and
    // busy, make a record without these fields count as not ready.
    auto r = h.send_until(R"({"act":"state"})", [](const json& rec) {
        return rec.value("pages", 0) == 3 && !rec.value("busy", true);
    });
    if (!r)
        return r;
    // The order matters. Page 0 is placed first and the slide duplicated twice, so all three
    // slides carry it. Then page 1 goes on the second slide and page 2 on the third, giving {0},
    // {0, 1} and {0, 2}. The last command returns to the first slide, where the cases start.
    for (const char* c : {R"({"act":"place","idx":0})", R"({"act":"slide","op":"duplicate","idx":0})",
                          R"({"act":"slide","op":"duplicate","idx":1})", R"({"act":"nav","idx":1})",
                          R"({"act":"place","idx":1})", R"({"act":"nav","idx":2})", R"({"act":"place","idx":2})",
                          R"({"act":"nav","idx":0})"})
        if (!h.send(c))
            return std::nullopt;
    return h.send(R"({"act":"state"})");
}

// Waits until the presenter shows `counter` with both pictures of that refresh.
std::optional<qm::fixtures::DriverReply> presenter_at(DriverHarness& h, const std::string& counter, bool has_next)
{
    // The counter alone is not enough, because it changes before the pictures arrive. Without a
    // next slide the next picture must have been emptied, which shows as 0 x 0.
    return h.send_until(R"({"act":"state"})", [&](const json& rec) {
        const auto& p = rec["presenter"];
        return p.value("open", false) && p.value("counter", "") == counter &&
               p["current_size"] == json::array({960, 540}) &&
               p["next_size"] == (has_next ? json::array({960, 540}) : json::array({0, 0}));
    });
}

} // namespace

// F5 starts the presentation and F6 opens the presenter window. With a single screen there is
// nowhere else to put it, so it stays windowed although the program is presenting.
TEST(PresenterProcess, F6OpensItWindowedItsKeysMoveTheMainWindowAndEscapeClosesIt)
{
    qm::fixtures::TempDir dir("qm-presenter-one");
    const auto pdf = three_page_pdf(dir);
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()}, {{"QT_QPA_PLATFORM", "offscreen:configfile=" QM_SCREEN_1920}});
    auto r = build_three(h);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->record["project"]["slides"].size(), 3u);
    const auto slides = slides_of(r->record);
    // Page 0 from the duplication and page 1 placed afterwards: this confirms that the slides
    // really differ before pictures are compared.
    ASSERT_EQ(slides[1].items.size(), 2u);
    EXPECT_FALSE(r->record["presenter"]["open"].get<bool>());

    ASSERT_TRUE(h.send(R"({"act":"key","op":"f5"})"));
    r = h.send(R"({"act":"key","op":"f6"})");
    ASSERT_TRUE(r);
    // second is false in spite of presenting, since it takes at least two screens.
    ASSERT_TRUE(h.wait_for_stderr("[M7] presenter open monitors=1 second=false host=0,0,1920x1080"));
    EXPECT_TRUE(r->record["presenting"].get<bool>());
    const auto& p = r->record["presenter"];
    EXPECT_TRUE(p["open"].get<bool>());
    EXPECT_FALSE(p["full_screen"].get<bool>());
    EXPECT_EQ(p["width"], 1280);
    EXPECT_EQ(p["height"], 720);
    // A shot of the presenter window is its own picture, at its own size.
    r = h.send(R"({"act":"shot","op":"presenter"})");
    ASSERT_TRUE(r);
    // Four bytes a pixel at 1280 x 720, where the main window's screen would give a frame of
    // another size.
    EXPECT_EQ(r->frame.size(), std::size_t{1280} * 720 * 4);

    struct Step {
        const char* key;
        int cur;
        const char* counter;
    };
    // Both steps land on a slide that has a successor, so s.cur + 1 stays within the three slides
    // and has_next holds each time.
    for (const Step& s : {Step{"right", 1, "2 / 3"}, Step{"left", 0, "1 / 3"}}) {
        SCOPED_TRACE(s.key);
        r = h.send(json{{"act", "pkey"}, {"op", s.key}}.dump());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->record["cur"], s.cur) << "the key moves the main window";
        // The counter changes at the request, the pictures when the newest composition arrives.
        const std::string current = composed(pdf, slides, s.cur);
        const std::string next = composed(pdf, slides, s.cur + 1);
        // Both files are read again with every reply until they match. One that is missing, old or
        // half written just fails that round.
        r = h.send_until(R"({"act":"state"})", [&](const json& rec) {
            return rec["presenter"].value("counter", "") == s.counter &&
                   slurp(h.commands() / "presenter_current.rgba") == current &&
                   slurp(h.commands() / "presenter_next.rgba") == next;
        });
        ASSERT_TRUE(r) << "the current and the next slide, byte for byte as compose_slides gives them at 960 x 540";
        EXPECT_EQ(r->record["presenter"]["current_size"], json::array({960, 540}));
        EXPECT_TRUE(r->record["presenter"]["has_next"].get<bool>());
    }

    r = h.send(R"({"act":"pkey","op":"escape"})");
    ASSERT_TRUE(r);
    // The default is true, so a record without the field does not pass for a closed window.
    r = h.send_until(R"({"act":"state"})", [](const json& rec) { return !rec["presenter"].value("open", true); });
    ASSERT_TRUE(r) << "Escape closes the presenter window";
    EXPECT_TRUE(r->record["presenting"].get<bool>()) << "the presentation goes on";
    // Closing the program after the presenter has gone must still end it with code 0.
    const auto exit = h.close();
    EXPECT_EQ(exit.code, 0);
}

// With two screens F5 alone is enough: the presenter opens by itself, full screen on the screen
// the main window is not on, and goes away with the presentation.
TEST(PresenterProcess, OnTwoScreensPresentingPutsItFullScreenOnTheOtherAndLeavingClosesIt)
{
    qm::fixtures::TempDir dir("qm-presenter-two");
    const auto pdf = three_page_pdf(dir);
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()},
                    {{"QT_QPA_PLATFORM", "offscreen:configfile=" QM_TWO_SCREENS}});
    ASSERT_TRUE(build_three(h));
    ASSERT_TRUE(h.send(R"({"act":"key","op":"f5"})"));
    // Opening, going full screen and moving to the other screen need not be complete in the first
    // reply, so all three are awaited together.
    auto r = h.send_until(R"({"act":"state"})", [](const json& rec) {
        const auto& p = rec["presenter"];
        return p.value("open", false) && p.value("full_screen", false) && p.value("x", 0) == 1920;
    });
    ASSERT_TRUE(r) << "full screen on the second screen";
    // Position and size are those of the whole second screen, 1280 x 800 at (1920, 0), not the
    // 1280 x 720 of the ordinary window.
    EXPECT_EQ(r->record["presenter"]["y"], 0);
    EXPECT_EQ(r->record["presenter"]["width"], 1280);
    EXPECT_EQ(r->record["presenter"]["height"], 800);
    EXPECT_TRUE(h.wait_for_stderr("[M7] presenter open monitors=2 second=true host=0,0,1920x1080"));
    // Waits for the first pictures too, so the window is closed after it has shown something.
    ASSERT_TRUE(presenter_at(h, "1 / 3", true));
    // A key command without an op leaves the presentation, as the next condition checks.
    ASSERT_TRUE(h.send(R"({"act":"key"})"));
    r = h.send_until(R"({"act":"state"})", [](const json& rec) {
        return !rec.value("presenting", true) && !rec["presenter"].value("open", true);
    });
    ASSERT_TRUE(r) << "leaving the presentation closes it";
    EXPECT_EQ(h.close().code, 0);
}

// QM_TEST_PRESENTER opens the window without any key or presentation. The program is then closed
// with the presenter still open, unlike in the other two cases.
TEST(PresenterProcess, TheTestSwitchOpensItAndCloseEndsTheProgramCleanly)
{
    qm::fixtures::TempDir dir("qm-presenter-switch");
    const auto pdf = three_page_pdf(dir);
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()},
                    {{"QT_QPA_PLATFORM", "offscreen:configfile=" QM_TWO_SCREENS}, {"QM_TEST_PRESENTER", "1"}});
    // This line is written once the first render job has reported back, so the window is open and
    // working before its state is asked for. The long limit covers the program's start and the
    // loading of the document.
    ASSERT_TRUE(h.wait_for_stderr("[M7] presenter refresh cur=0 notes_len=", std::chrono::seconds(60)));
    // Two screens are configured, so false here can only come from not presenting.
    EXPECT_TRUE(h.wait_for_stderr("second=false"));
    auto r = h.send(R"({"act":"state"})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->record["presenter"]["open"].get<bool>());
    EXPECT_FALSE(r->record["presenter"]["full_screen"].get<bool>()) << "windowed, even with two screens";
    const auto exit = h.close();
    // The exit code and the signal are checked separately, so a crash while the open window is
    // torn down is not taken for a normal end.
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.signal, 0);
}
