// The page preview, the custom output-size dialog and the page hover card in
// the built program, driven through its command folder: real pointer, wheel
// and key events; what shows is read with the "texts" act.
#include <gtest/gtest.h>
#include <qm/core/archive.hpp>
#include <qm/core/project_json.hpp>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/fixtures/wait.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::wait_until;
using Shown = qm::fixtures::ShownText;
using qm::fixtures::count_of;
using qm::fixtures::find_text;
using nlohmann::json;

namespace {

constexpr const char* k_state = R"({"act":"state"})";

// Waits (bounded) until `text` shows, and gives where.
std::optional<Shown> wait_text(DriverHarness& h, const std::string& text)
{
    // The bound is a number of reads, not a time: up to 100 snapshots are taken before giving up.
    for (int i = 0; i < 100; ++i) {
        if (auto s = find_text(h.shown_texts(), text))
            return s;
    }
    return std::nullopt;
}

bool wait_text_gone(DriverHarness& h, const std::string& text)
{
    // A text that has not appeared yet also counts as gone, so callers first wait for it to show.
    for (int i = 0; i < 100; ++i) {
        if (!find_text(h.shown_texts(), text))
            return true;
    }
    return false;
}

std::string click(double x, double y) { return json{{"act", "click"}, {"x", x}, {"y", y}}.dump(); }
std::string wheel(double x, double y, const char* op)
{
    return json{{"act", "wheel"}, {"x", x}, {"y", y}, {"op", op}}.dump();
}

// Absent fields default to 0 pages and busy, so an incomplete record is not taken for a finished
// load.
bool ready(const json& r, int pages) { return r.value("pages", 0) == pages && !r.value("busy", true); }

// Looks at the first slide only. The record must contain it, because operator[] on a const json
// does not handle a missing key.
std::size_t item_count(const json& r) { return r["project"]["slides"][0]["items"].size(); }

// Gives each test its own four-page PDF, a save path and the arguments to start the program. The
// tests start the program themselves, since the language differs between them.
class PreviewProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four pages here are the count that ready() is asked for in each test.
        ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(4, qm::fixtures::a4_landscape)));
    }
    std::vector<std::string> args(const char* lang) const
    {
        // The window size is fixed because the tests click and scroll at absolute coordinates;
        // 728, for instance, is half of 1456.
        return {"--lang", lang, "--width", "1456", "--height", "859", pdf.string()};
    }
    // Names the file that the tests wait for and read back after a save.
    std::map<std::string, std::string> env() const { return {{"QM_TEST_SAVE", written.string()}}; }

    // Must stay above the two paths: members are initialised in declaration order, and both are
    // built from dir.
    qm::fixtures::TempDir dir{"preview-process"};
    fs::path pdf = dir.path() / "deck.pdf";
    fs::path written = dir.path() / "written.pdfqm";
};

} // namespace

TEST_F(PreviewProcess, ThePreviewOpensZoomsRendersSharperFitsAndAddsThePage)
{
    DriverHarness h(QM_QUILLMERE_EXE, args("vi"), env());
    const auto opened = h.send_until(k_state, [](const json& r) { return ready(r, 4); });
    ASSERT_TRUE(opened) << h.stderr_text();
    // Kept so that the check after adding is relative and does not depend on what the slide starts
    // with.
    const std::size_t items_before = item_count(opened->record);

    ASSERT_TRUE(h.send(click(104, 76)));
    ASSERT_TRUE(wait_text(h, "TRANG PDF 01")) << h.stderr_text();
    ASSERT_TRUE(wait_text(h, "1×"));

    // One notch: the read-out at once, then one render request once the wheel is still.
    const std::string request_line = "request seq=";
    // Counted before the wheel turns, so that requests made while opening the preview are left
    // out.
    const std::size_t requests = count_of(h.stderr_text(), request_line);
    ASSERT_TRUE(h.send(wheel(728, 457, "up")));
    ASSERT_TRUE(wait_text(h, "1.12×")) << h.stderr_text();
    ASSERT_TRUE(wait_until([&] { return count_of(h.stderr_text(), request_line) > requests; })) << h.stderr_text();
    // The wait above ends at the first request; this pause gives a surplus one time to show up
    // before the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(count_of(h.stderr_text(), request_line), requests + 1);

    // Near zoom 6 the page is shown larger than its picture: a sharper region comes from the PDF.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(h.send(wheel(728, 457, "up")));
    // Sixteen notches in all: 1.12 to the 16th power is about 6.1304, which reads as 6.13×.
    ASSERT_TRUE(wait_text(h, "6.13×")) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("[viewer] vùng src-pdf ")) << h.stderr_text();

    // Fit.
    const auto fit = wait_text(h, "Vừa khung");
    // The button is found by its text and clicked at that text's centre, so the test does not
    // depend on the header's layout.
    ASSERT_TRUE(fit);
    ASSERT_TRUE(h.send(click(fit->cx(), fit->cy())));
    ASSERT_TRUE(wait_text(h, "1×")) << h.stderr_text();

    // Add: one more item, and the preview is gone.
    const auto add = wait_text(h, "Thêm vào trang");
    ASSERT_TRUE(add);
    ASSERT_TRUE(h.send(click(add->cx(), add->cy())));
    // Polls the state until the item arrives, as the click only starts the placing.
    const auto added = h.send_until(k_state, [&](const json& r) { return item_count(r) == items_before + 1; });
    ASSERT_TRUE(added) << h.stderr_text();
    EXPECT_TRUE(wait_text_gone(h, "TRANG PDF 01"));
    EXPECT_EQ(h.close().code, 0);
}

TEST_F(PreviewProcess, TheCustomSizeIsTypedAppliedSavedAndCountsAsAnUnsavedChange)
{
    {
        // This process is closed at the end of the block, before the second one starts with the
        // same PDF and save path.
        DriverHarness h(QM_QUILLMERE_EXE, args("en"), env());
        ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 4); })) << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"custom"})"));
        ASSERT_TRUE(wait_text(h, "Custom resolution")) << h.stderr_text();
        // Tab moves from width to height and return applies both. The two numbers lie within 320
        // to 8192, so they should be saved exactly as typed.
        for (const char* c : {R"({"act":"type","op":"3000"})", R"({"act":"key","op":"tab"})",
                              R"({"act":"type","op":"1500"})", R"({"act":"key","op":"return"})"})
            ASSERT_TRUE(h.send(c));
        ASSERT_TRUE(wait_text_gone(h, "Custom resolution"));
        ASSERT_TRUE(h.send(R"({"act":"save"})"));
        // The file does not exist before this save, so its appearance is enough to wait for.
        ASSERT_TRUE(wait_until([&] { return fs::exists(written); })) << h.stderr_text();
        auto file = qm::core::load_project_file(written, dir.path() / "peek");
        ASSERT_TRUE(file.has_value()) << file.error();
        auto record = qm::core::read_project_json(file->project_json);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->res_w, 3000);
        EXPECT_EQ(record->res_h, 1500);
        EXPECT_EQ(h.close().code, 0);
    }
    {
        // "100" and "abc": 320 wide, the height as it was; closing then asks about the change.
        DriverHarness h(QM_QUILLMERE_EXE, args("en"), env());
        ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 4); })) << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"custom"})"));
        ASSERT_TRUE(wait_text(h, "Custom resolution")) << h.stderr_text();
        for (const char* c : {R"({"act":"type","op":"100"})", R"({"act":"key","op":"tab"})",
                              R"({"act":"type","op":"abc"})", R"({"act":"key","op":"return"})"})
            ASSERT_TRUE(h.send(c));
        ASSERT_TRUE(wait_text_gone(h, "Custom resolution"));
        const auto asked = h.send(R"({"act":"answer","op":"close-request"})");
        ASSERT_TRUE(asked) << h.stderr_text();
        // The close request is answered by a question, so the test waits for that state before it
        // replies.
        const auto confirm = h.send_until(k_state, [](const json& r) { return r.value("confirm", "") == "close"; });
        ASSERT_TRUE(confirm) << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"answer","op":"save"})"));
        // The file is left over from the first run, so its existence proves nothing here; the end
        // of the process is the sign that the save is done.
        ASSERT_TRUE(wait_until([&] { return !h.running(); })) << h.stderr_text();
        // A second folder keeps this unpacking apart from the first one.
        auto file = qm::core::load_project_file(written, dir.path() / "peek2");
        ASSERT_TRUE(file.has_value()) << file.error();
        auto record = qm::core::read_project_json(file->project_json);
        ASSERT_TRUE(record.has_value());
        // "100" is a number of at least 1, so it is raised to the minimum of 320.
        EXPECT_EQ(record->res_w, 320);
        // "abc" is no number, so the height stays. This run opened the PDF and not the saved
        // project, hence 1080 and not the 1500 of the first run.
        EXPECT_EQ(record->res_h, 1080);
    }
}

TEST_F(PreviewProcess, TheHoverCardNamesThePageAndTagsItOnceOnTheSlide)
{
    DriverHarness h(QM_QUILLMERE_EXE, args("en"), env());
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 4); })) << h.stderr_text();
    // Card 3 (index 2) of the strip; its caption names the page's title and label.
    const auto caption = wait_text(h, "DECK.PDF · P03");
    ASSERT_TRUE(caption) << h.stderr_text();
    // Thirty pixels above the caption's centre puts the pointer on the card itself.
    const double cx = caption->cx(), cy = caption->cy() - 30;
    ASSERT_TRUE(h.send(json{{"act", "pointer"}, {"x", cx}, {"y", cy}}.dump()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Both lines are taken from one snapshot, so name and title belong to the same moment.
    auto shown = h.shown_texts();
    std::optional<Shown> name, title;
    for (const Shown& s : shown) {
        if (s.name == "hover_card_name")
            name = s;
        if (s.name == "hover_card_title")
            title = s;
    }
    ASSERT_TRUE(name) << h.stderr_text();
    // "P03" has fewer than 7 characters, so hover_name shows the label and not the page caption.
    EXPECT_EQ(name->text, "P03");
    ASSERT_TRUE(title);
    // A page with a title shows it unchanged, without upper-casing.
    EXPECT_EQ(title->text, "deck.pdf");
    EXPECT_GT(name->y, caption->y);  // below the strip

    // Index 2 is the page under the pointer. The pointer is not moved again, so the tag has to
    // appear on the card that is already open.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":2})")) << h.stderr_text();
    ASSERT_TRUE(wait_text(h, "· ON THIS SLIDE")) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0);
}
