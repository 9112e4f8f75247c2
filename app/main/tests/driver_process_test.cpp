// The built program, offscreen, driven through its command folder.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;

namespace {

// Gives the four bytes of one pixel as lower-case hex parted by spaces, such as "16 1a 23 ff". The
// index counts pixels from the top left, row by row, so the bytes start at index * 4. A frame too
// short for the index makes at() throw instead of reading past its end.
std::string pixel_hex(const std::string& frame, size_t index)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < 4; ++i) {
        // Without the cast, a byte such as 0xff would turn negative where char is signed and print
        // as "ffffffff", cut to "fff" by the buffer. With it, two digits and the terminator always
        // fit.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(frame.at(index * 4 + i)));
        out += (i ? " " : "") + std::string(buf);
    }
    return out;
}

// A three-page PDF in its own folder. The order of the members matters: pdf is built from dir.
// Tests declare this before the harness, so the folder outlives the running program.
struct Fixture {
    qm::fixtures::TempDir dir{"driver-doc"};
    fs::path pdf = dir.path() / "fixture.pdf";
    Fixture() { EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(3))); }
};

// A reply without "pages" counts as 0, so send_until keeps asking until the document is open.
bool three_pages(const nlohmann::json& r) { return r.value("pages", 0) == 3; }

} // namespace

TEST(DriverProcess, ScriptedRunOnAThreePageDocument)
{
    Fixture doc;
    DriverHarness h(QM_QUILLMERE_EXE, {doc.pdf.string()});
    ASSERT_TRUE(h.started());
    const auto opened = h.send_until(R"({"act":"state"})", three_pages);
    ASSERT_TRUE(opened) << h.stderr_text();
    const auto& r = opened->record;
    EXPECT_EQ(r["version"], "0.1.1");
    EXPECT_EQ(r["width"], 1456.0);
    EXPECT_EQ(r["height"], 859.0);
    EXPECT_EQ(r["footer_y"], 795.0);
    EXPECT_EQ(r["sources"], nlohmann::json::parse(R"([["fixture.pdf",3]])"));
    // Parsed values are compared, so key order and spacing in the reply do not matter.
    EXPECT_EQ(r["project"], nlohmann::json::parse(R"({"next_id":1,"slides":[{"items":[],"marks":[]}]})"));
    // Four bytes a pixel: 1456 * 859 * 4 = 5002816.
    EXPECT_EQ(opened->frame.size(), size_t{1456} * 859 * 4);
    EXPECT_EQ(pixel_hex(opened->frame, 0), "ff ff ff ff");

    // The strip makes its cards in turns after the open: click once card 0 shows.
    const auto card_shown = [&] {
        // Up to 600 tries with 50 ms between them, so at least 30 s before giving up; a failed
        // send ends the wait at once.
        for (int i = 0; i < 600; ++i) {
            if (!h.send(R"({"act":"texts"})"))
                return false;
            const std::string err = h.stderr_text();
            // The log keeps the listings of earlier tries, so the search starts at the newest one.
            // If its texts are not all there yet, the next round looks again.
            const auto begin = err.rfind("[fix-print] texts begin");
            if (begin != std::string::npos && err.find("P01", begin) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(card_shown()) << h.stderr_text();
    const auto click = h.send(R"({"act":"click","x":104,"y":76})");
    ASSERT_TRUE(click);
    EXPECT_TRUE(h.wait_for_stderr("begin-viewer 0")) << h.stderr_text();

    const auto end = h.close();
    EXPECT_EQ(end.code, 0) << h.stderr_text();
    const std::string log = qm::fixtures::slurp(h.launch_log());
    ASSERT_FALSE(log.empty());
    // The last character, the closing newline, is dropped so that rfind meets the newline before
    // the last line. With a single line rfind gives npos, and npos + 1 wraps to 0, which keeps the
    // whole text. The emptiness check above is needed because size() - 1 would wrap on an empty
    // log.
    auto last = log.substr(0, log.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_NE(last.find("thoat em"), std::string::npos) << log;
}

TEST(DriverProcess, DarkModeFrame)
{
    Fixture doc;
    DriverHarness h(QM_QUILLMERE_EXE, {"--mode", "dark", doc.pdf.string()});
    const auto opened = h.send_until(R"({"act":"state"})", three_pages);
    ASSERT_TRUE(opened) << h.stderr_text();
    ASSERT_EQ(opened->frame.size(), size_t{1456} * 859 * 4);
    EXPECT_EQ(pixel_hex(opened->frame, 0), "16 1a 23 ff");
    EXPECT_EQ(h.close().code, 0);
}

TEST(DriverProcess, AFolderOpenToOthersKeepsTheDriverOff)
{
    qm::fixtures::TempDir open_dir("driver-open");
    ::chmod(open_dir.path().c_str(), 0777);
    // With the command folder refused there is no way to send a close, so this test waits for the
    // program to end by itself.
    DriverHarness h(QM_QUILLMERE_EXE, {}, {{"QM_FIX_COMMAND_DIR", open_dir.path().string()}, {"QM_TEST_QUIT_MS", "1500"}});
    EXPECT_EQ(h.wait_exit().code, 0);
    EXPECT_NE(h.stderr_text().find("[fix-print] command folder refused: " + open_dir.path().string() +
                                   ": writable by others"),
              std::string::npos)
        << h.stderr_text();
}

namespace {

// Repeats "state" until the frame's pixel at (x, y) satisfies `want`.
bool frame_pixel_becomes(DriverHarness& h, int x, int y, const std::function<bool(const std::string&)>& want)
{
    // At most 200 rounds with 50 ms between them, about 10 s or more, since a command's effect may
    // reach the frame some rounds later.
    for (int i = 0; i < 200; ++i) {
        const auto r = h.send(R"({"act":"state"})");
        if (!r)
            return false;
        // The size is tested first so that pixel_hex cannot throw on an absent or differently
        // sized frame. For (1224, 555) the index is 555 * 1456 + 1224 = 809304.
        if (r->frame.size() == size_t{1456} * 859 * 4 && want(pixel_hex(r->frame, size_t(y) * 1456 + size_t(x))))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(DriverProcess, FileMenuShowsItsCardClosesBesideItAndSaveWithoutPdfSays)
{
    // A PDF that is not there: the window starts with no PDF at all.
    // Vietnamese, from the settings file.
    qm::fixtures::TempDir dir{"driver-nopdf"};
    const fs::path settings = dir.path() / "settings.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program starts.
    std::ofstream(settings) << R"({"lang":"vi"})";
    DriverHarness h(QM_QUILLMERE_EXE, {"--mode", "dark", (dir.path() / "missing.pdf").string()},
                    {{"QM_SETTINGS", settings.string()}});
    // Each default fails its test, so a reply that lacks a field is not taken for a settled
    // window: zero pages must be reported, not just missing.
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("width", 0.0) == 1456 && !r.value("busy", true) && r.value("pages", -1) == 0;
    })) << h.stderr_text();
    // A spot of the card's padding, under its last row: the card's bg once shown.
    const int cx = 1024 + 200, cy = 56 + 499;
    auto is_bg = [](const std::string& p) { return p == "16 1a 23 ff"; };
    ASSERT_TRUE(h.send(R"({"act":"menu"})"));
    EXPECT_TRUE(frame_pixel_becomes(h, cx, cy, is_bg)) << h.stderr_text();
    // Beside the card, over the workspace: the menu goes.
    ASSERT_TRUE(h.send(R"({"act":"click","x":900,"y":600})"));
    // This means something only after the wait above has seen the card; before the menu opens the
    // same test could pass at once.
    EXPECT_TRUE(frame_pixel_becomes(h, cx, cy, [&](const std::string& p) { return !is_bg(p); }));

    // "Lưu dự án…" with no PDF: the dispatcher refuses with a status.
    ASSERT_TRUE(h.send(R"({"act":"menu"})"));
    // The click on the row must wait for the card, or it would land on what lies beneath.
    EXPECT_TRUE(frame_pixel_becomes(h, cx, cy, is_bg));
    ASSERT_TRUE(h.send(R"({"act":"click","x":1228,"y":159})"));
    const auto said = h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("status", std::string()) == "Chưa có trang PDF nào để lưu";
    }, std::chrono::seconds(20));
    EXPECT_TRUE(said) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0);
}

TEST(DriverProcess, AboutFromTheCommandLineClosesOnEscape)
{
    qm::fixtures::TempDir dir{"driver-about"};
    DriverHarness h(QM_QUILLMERE_EXE, {"--about", "--mode", "dark", (dir.path() / "missing.pdf").string()});
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return r.value("width", 0.0) == 1456; }))
        << h.stderr_text();
    // Left of the Close button, on the card's footer: the card's bg while About shows.
    auto is_bg = [](const std::string& p) { return p == "16 1a 23 ff"; };
    // 728 is the middle of the 1456-wide window, so x is 496.
    const int x = 728 - 240 + 8, y = 430;
    EXPECT_TRUE(frame_pixel_becomes(h, x, y, is_bg)) << h.stderr_text();
    // The command carries no key name; the check below relies on the driver's default key closing
    // About.
    ASSERT_TRUE(h.send(R"({"act":"key"})"));
    EXPECT_TRUE(frame_pixel_becomes(h, x, y, [&](const std::string& p) { return !is_bg(p); }));
    EXPECT_EQ(h.close().code, 0);
}
