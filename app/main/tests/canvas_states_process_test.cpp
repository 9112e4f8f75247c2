// The state card over an empty slide and the rail's marks list in the built
// program, driven through its command folder; what shows is read back with
// the driver's "texts" act (each visible text with its window rectangle).
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using Shown = qm::fixtures::ShownText;
using qm::fixtures::count_of;
using qm::fixtures::find_text;
using qm::fixtures::DriverReply;

namespace {

// The last list of texts the program wrote, for failure messages.
std::string last_texts(const DriverHarness& h)
{
    const std::string err = h.stderr_text();
    const auto begin = err.rfind("[fix-print] texts begin");
    return begin == std::string::npos ? err : err.substr(begin);
}

// A marks-list row's ordinal: at the rail's left edge (the list's count
// stands at its right, the canvas badges on the slide).
std::optional<Shown> find_row(const std::vector<Shown>& all, const std::string& ordinal)
{
    for (const Shown& s : all)
        if (s.text == ordinal && s.x < 40)
            return s;
    return std::nullopt;
}

// Asks for the texts until `text` shows (a bounded wait for the program to get there).
std::optional<Shown> wait_text(DriverHarness& h, const std::string& text)
{
    for (int i = 0; i < 300; ++i) {
        if (auto s = find_text(h.shown_texts(), text))
            return s;
        if (!h.running())
            return std::nullopt;
    }
    return std::nullopt;
}

// Asks for the texts until `text` no longer shows (bounded as wait_text): a
// card taken away after a change may still be in the tree for a turn or two.
bool wait_text_gone(DriverHarness& h, const std::string& text)
{
    for (int i = 0; i < 300; ++i) {
        if (!find_text(h.shown_texts(), text))
            return true;
        if (!h.running())
            return false;
    }
    return false;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixel(const std::string& frame, int width, int x, int y)
{
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    if (frame.size() < i + 4)
        return {-1, -1, -1};
    return {static_cast<unsigned char>(frame[i]), static_cast<unsigned char>(frame[i + 1]),
            static_cast<unsigned char>(frame[i + 2])};
}

bool near(Rgb a, Rgb b, int tolerance = 12)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(Rgb c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", c.r, c.g, c.b);
    return buf;
}

bool opened(const nlohmann::json& r, int pages) { return r.value("pages", 0) == pages && !r.value("busy", true); }

size_t item_count(const nlohmann::json& r)
{
    const auto& slides = r["project"]["slides"];
    return slides.empty() ? 0 : slides[0]["items"].size();
}

} // namespace

TEST(CanvasStatesProcess, PasswordProtectedFileShowsItsCardAndRedTile)
{
    qm::fixtures::TempDir dir{"states-password"};
    const fs::path pdf = dir.path() / "locked.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::user_password_encrypted()));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()});
    ASSERT_TRUE(h.started());
    const auto title = wait_text(h, "Password-protected file");
    ASSERT_TRUE(title) << h.stderr_text();
    EXPECT_TRUE(wait_text(h, "Quillmere can't open password-protected PDFs yet. Open an unlocked copy."));
    EXPECT_TRUE(wait_text(h, "Open another file"));
    EXPECT_FALSE(find_text(h.shown_texts(), "Place PDF page"));  // no work steps after a failed open
    // The tile stands 20 px above the title, 64 px high, centred on it: light
    // red once the card has faded in.
    Rgb tile;
    for (int i = 0; i < 300; ++i) {
        const auto r = h.send(R"({"act":"state"})");
        ASSERT_TRUE(r) << h.stderr_text();
        tile = pixel(r->frame, 1456, static_cast<int>(title->cx()), static_cast<int>(title->y) - 20 - 60);
        if (near(tile, {0xfd, 0xec, 0xea}, 3))
            break;
    }
    EXPECT_TRUE(near(tile, {0xfd, 0xec, 0xea}, 3)) << show(tile);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(CanvasStatesProcess, TruncatedFileSaysItCannotOpenAndTheWindowStays)
{
    qm::fixtures::TempDir dir{"states-truncated"};
    const fs::path pdf = dir.path() / "cut.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::truncated()));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(wait_text(h, "Can't open this file")) << h.stderr_text();
    EXPECT_TRUE(wait_text(h, "The file may be damaged or is not a PDF / .pdfqm. Open another file."));
    EXPECT_TRUE(wait_text(h, "Open another file"));
    EXPECT_TRUE(wait_text(h, "SAFE AREA · 1728 × 972 px"));
    EXPECT_FALSE(find_text(h.shown_texts(), "Place PDF page"));
    const auto r = h.send(R"({"act":"state"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->record["width"], 1456.0);
    EXPECT_TRUE(h.running());
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(CanvasStatesProcess, PageFanThenFirstPagePlacedAndUndoneBringsTheCardBack)
{
    qm::fixtures::TempDir dir{"states-fan"};
    const fs::path pdf = dir.path() / "colours.pdf";
    const qm::fixtures::Rgb colours[] = {{220, 40, 40}, {40, 170, 70}, {40, 80, 210}};
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::flat_colour_pages(colours)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return opened(r, 3); })) << h.stderr_text();
    const auto title = wait_text(h, "Drag a PDF page here to build a slide");
    ASSERT_TRUE(title) << h.stderr_text();
    // The first work step: the card's rows follow the page count and the card's
    // own height, which may settle a turn after the title shows.
    EXPECT_TRUE(wait_text(h, "Place PDF page")) << last_texts(h);

    // The fan: 200 x 72, centred over the title, 20 px above it. Card centres:
    // middle (100, 34) page 1, right (158, 39) page 2, left (42, 39) page 3.
    const int fan_x = static_cast<int>(title->x) + (static_cast<int>(title->w) - 200) / 2;
    const int fan_y = static_cast<int>(title->y) - 20 - 72;
    struct Spot {
        int x, y;
        Rgb want;
    };
    const Spot spots[] = {{100, 34, {220, 40, 40}}, {158, 39, {40, 170, 70}}, {42, 39, {40, 80, 210}}};
    bool fan_shown = false;
    for (int i = 0; i < 300 && !fan_shown; ++i) {
        const auto r = h.send(R"({"act":"state"})");
        ASSERT_TRUE(r) << h.stderr_text();
        fan_shown = true;
        for (const Spot& s : spots)
            fan_shown = fan_shown && near(pixel(r->frame, 1456, fan_x + s.x, fan_y + s.y), s.want);
    }
    EXPECT_TRUE(fan_shown) << h.stderr_text();

    // The first-page button places page 0 at (33 %, 20 %) and the card goes.
    const auto place = wait_text(h, "Place the first PDF page");
    ASSERT_TRUE(place);
    ASSERT_TRUE(h.send("{\"act\":\"click\",\"x\":" + std::to_string(place->cx()) + ",\"y\":" +
                       std::to_string(place->cy()) + "}"));
    const auto placed = h.send_until(R"({"act":"state"})", [](const auto& r) { return item_count(r) == 1; });
    ASSERT_TRUE(placed) << h.stderr_text();
    // The handler decides where the page lands; the button asks for the first page.
    EXPECT_EQ(placed->record["project"]["slides"][0]["items"][0]["page"], 0);
    EXPECT_TRUE(wait_text_gone(h, "Drag a PDF page here to build a slide")) << h.stderr_text();

    // Undo: the slide is empty again and a new card shows.
    ASSERT_TRUE(h.send(R"({"act":"undo"})"));
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return item_count(r) == 0; }));
    EXPECT_TRUE(wait_text(h, "Drag a PDF page here to build a slide")) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(CanvasStatesProcess, FiveMarksOnATallRailThenClearAndUndo)
{
    qm::fixtures::TempDir dir{"states-marks"};
    const fs::path pdf = dir.path() / "doc.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(3)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", "--width", "1456", "--height", "1108", pdf.string()});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return opened(r, 3); })) << h.stderr_text();
    ASSERT_TRUE(wait_text(h, "No marks yet."));
    std::optional<DriverReply> r;
    for (int i = 0; i < 5; ++i)
        r = h.send(R"({"act":"mark"})");
    r = h.send_until(R"({"act":"state"})",
                     [](const auto& rec) { return rec["project"]["slides"][0]["marks"].size() == 5; });
    ASSERT_TRUE(r) << h.stderr_text();
    const auto marks = r->record["project"]["slides"][0]["marks"];

    // Rows 01 to 04 and the more line; the fifth row is not shown.
    ASSERT_TRUE(wait_text(h, "+1 more")) << last_texts(h);
    const auto all = h.shown_texts();
    std::vector<Shown> rows;
    for (const char* n : {"01", "02", "03", "04"}) {
        const auto row = find_row(all, n);
        ASSERT_TRUE(row) << n << "\n" << last_texts(h);
        rows.push_back(*row);
    }
    EXPECT_FALSE(find_row(all, "05"));
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i].y, rows[i - 1].y);
    EXPECT_GT(find_text(all, "+1 more")->y, rows[3].y);
    EXPECT_FALSE(find_text(all, "Drag a PDF page here to build a slide"));  // marks: no card

    // A row click selects its mark and opens the style panel.
    const int third_id = marks[2]["id"].get<int>();
    ASSERT_TRUE(h.send("{\"act\":\"click\",\"x\":" + std::to_string(rows[2].cx()) + ",\"y\":" +
                       std::to_string(rows[2].cy()) + "}"));
    EXPECT_TRUE(h.wait_for_stderr("[M3] select id=" + std::to_string(third_id))) << h.stderr_text();
    const auto selected = h.send(R"({"act":"state"})");
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->record["mark_selected"], third_id);
    bool panel = false;
    for (const Shown& s : h.shown_texts())
        panel = panel || s.name == "style_panel_title";
    EXPECT_TRUE(panel);

    // Clear all: the empty line; undo: the rows again.
    const auto clear = find_text(h.shown_texts(), "Clear all");
    ASSERT_TRUE(clear);
    ASSERT_TRUE(h.send("{\"act\":\"click\",\"x\":" + std::to_string(clear->cx()) + ",\"y\":" +
                       std::to_string(clear->cy()) + "}"));
    EXPECT_TRUE(wait_text(h, "No marks yet.")) << h.stderr_text();
    EXPECT_FALSE(find_row(h.shown_texts(), "01"));
    ASSERT_TRUE(h.send(R"({"act":"undo"})"));
    EXPECT_TRUE(wait_text(h, "+1 more")) << h.stderr_text();
    EXPECT_TRUE(find_row(h.shown_texts(), "04"));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(CanvasStatesProcess, OpenPdfOnTheEmptyCardBringsThePagesIn)
{
    qm::fixtures::TempDir dir{"states-open"};
    const fs::path first = dir.path() / "first.pdf", picked = dir.path() / "picked.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(first, qm::fixtures::pages(2)));
    ASSERT_TRUE(qm::fixtures::write_pdf(picked, qm::fixtures::pages(3)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", first.string()}, {{"QM_TEST_OPEN_PDF", picked.string()}});
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) { return opened(r, 2); })) << h.stderr_text();
    EXPECT_FALSE(find_text(h.shown_texts(), "Open PDF…"));  // a document is open: no open button

    // Its only PDF removed, nothing is open: the card offers the open button.
    ASSERT_TRUE(h.send(R"({"act":"remove","idx":0})"));
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const auto& r) {
        return r.value("pages", -1) == 0 && !r.value("busy", true) && r["sources"].empty();
    })) << h.stderr_text();
    const auto open = wait_text(h, "Open PDF…");
    ASSERT_TRUE(open) << last_texts(h);
    EXPECT_TRUE(find_text(h.shown_texts(), "Open a PDF to get started")) << last_texts(h);

    // Its click asks for a file (here the test's pick) and the pages arrive.
    ASSERT_TRUE(h.send("{\"act\":\"click\",\"x\":" + std::to_string(open->cx()) + ",\"y\":" +
                       std::to_string(open->cy()) + "}"));
    const auto after = h.send_until(R"({"act":"state"})", [](const auto& r) { return opened(r, 3); });
    ASSERT_TRUE(after) << h.stderr_text();
    EXPECT_NE(h.stderr_text().find("[app] thêm bản vẽ: " + picked.string()), std::string::npos) << h.stderr_text();
    // The card moves on to the open document's state.
    EXPECT_TRUE(wait_text(h, "Drag a PDF page here to build a slide")) << last_texts(h);
    EXPECT_FALSE(find_text(h.shown_texts(), "Open PDF…"));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
