// The placed-page tools, the slide menu and the source list in the built
// program, driven through its command folder: what shows is read with the
// "texts" act, clicks are real pointer events.
#include <gtest/gtest.h>
#include <qm/core/archive.hpp>
#include <qm/core/project_json.hpp>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using Shown = qm::fixtures::ShownText;
using qm::fixtures::count_of;
using qm::fixtures::find_text;
using nlohmann::json;

namespace {

constexpr const char* k_state = R"({"act":"state"})";

// Waits (bounded) until `text` shows, and gives where.
std::optional<Shown> wait_text(DriverHarness& h, const std::string& text)
{
    for (int i = 0; i < 100; ++i) {
        if (auto s = find_text(h.shown_texts(), text))
            return s;
    }
    return std::nullopt;
}

// Waits (bounded) until the source list shows `n` rows at the same places in
// two reads in a row: its rows may come a frame after its title.
std::vector<Shown> wait_source_rows(DriverHarness& h, std::size_t n)
{
    std::vector<Shown> before;
    for (int i = 0; i < 100; ++i) {
        std::vector<Shown> rows;
        for (const Shown& s : h.shown_texts())
            if (s.name.starts_with("source_text_"))
                rows.push_back(s);
        std::sort(rows.begin(), rows.end(), [](const Shown& l, const Shown& r) { return l.y < r.y; });
        const auto same_places = [&] {
            if (rows.size() != before.size())
                return false;
            for (std::size_t k = 0; k < rows.size(); ++k)
                if (rows[k].name != before[k].name || rows[k].x != before[k].x || rows[k].y != before[k].y)
                    return false;
            return true;
        };
        if (rows.size() == n && same_places())
            return rows;
        before = std::move(rows);
    }
    return before;
}

std::string click(double x, double y) { return json{{"act", "click"}, {"x", x}, {"y", y}}.dump(); }
std::string pointer(const char* op, double x, double y)
{
    return json{{"act", "pointer"}, {"op", op}, {"x", x}, {"y", y}}.dump();
}

// The slide on screen, from the record's "stage".
struct Stage {
    double left = 0, top = 0, w = 0, h = 0;
    explicit Stage(const json& r)
        : left(r["stage"][0].get<double>()), top(r["stage"][1].get<double>()), w(r["stage"][2].get<double>()),
          h(r["stage"][3].get<double>())
    {
    }
    // The window rectangle of a placed page's frame.
    struct Rect {
        double x, y, w, h;
        double cx() const { return x + w / 2; }
        double cy() const { return y + h / 2; }
    };
    Rect frame(const json& item) const
    {
        const double x = item["x"].get<double>(), y = item["y"].get<double>(), pw = item["w"].get<double>();
        const double ph = pw / item["aspect"].get<double>() * (w / h);
        return {left + x / 100 * w, top + y / 100 * h, pw / 100 * w, ph / 100 * h};
    }
};

const json& items(const json& r) { return r["project"]["slides"][0]["items"]; }

bool ready(const json& r, int pages)
{
    return r.value("pages", 0) == pages && !r.value("busy", true) && r["stage"][2].get<double>() > 100;
}

struct Rgb8 {
    int r = 0, g = 0, b = 0;
};
Rgb8 pixel(const std::string& frame, int width, int x, int y)
{
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    if (frame.size() < i + 4)
        return {};
    return {static_cast<unsigned char>(frame[i]), static_cast<unsigned char>(frame[i + 1]),
            static_cast<unsigned char>(frame[i + 2])};
}

} // namespace

TEST(PageToolsProcess, TheBarDuplicatesAPageAboveItsFrameAndDeletesIt)
{
    qm::fixtures::TempDir dir{"tools-bar"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2, qm::fixtures::a4_landscape)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", pdf.string()});
    const auto opened = h.send_until(k_state, [](const json& r) { return ready(r, 2); });
    ASSERT_TRUE(opened) << h.stderr_text();
    const auto placed = h.send_until(R"({"act":"place","idx":0})", [](const json& r) { return items(r).size() == 1; });
    ASSERT_TRUE(placed) << h.stderr_text();
    const Stage stage(placed->record);
    auto frame = stage.frame(items(placed->record)[0]);
    // Dragged down a little, it leaves the bar room above it.
    ASSERT_TRUE(h.send(pointer("move", frame.cx(), frame.cy())));
    ASSERT_TRUE(h.send(pointer("down", frame.cx(), frame.cy())));
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(h.send(pointer("move", frame.cx(), frame.cy() + 20 * i)));
    ASSERT_TRUE(h.send(pointer("up", frame.cx(), frame.cy() + 80)));
    const auto moved = h.send_until(k_state, [&](const json& r) {
        return items(r)[0]["y"].get<double>() > items(placed->record)[0]["y"].get<double>() + 5;
    });
    ASSERT_TRUE(moved) << h.stderr_text();
    frame = stage.frame(items(moved->record)[0]);

    const auto duplicate = wait_text(h, "Nhân bản");
    ASSERT_TRUE(duplicate) << h.stderr_text();
    EXPECT_LT(duplicate->y + duplicate->h, frame.y);  // the bar stands above the frame
    ASSERT_TRUE(h.send(click(duplicate->cx(), duplicate->cy())));
    const auto copied = h.send_until(k_state, [](const json& r) { return items(r).size() == 2; });
    ASSERT_TRUE(copied) << h.stderr_text();
    const json first = items(copied->record)[0], copy = items(copied->record)[1];
    EXPECT_NEAR(copy["x"].get<double>(), first["x"].get<double>() + 2, 1e-3);
    EXPECT_NEAR(copy["y"].get<double>(), first["y"].get<double>() + 2, 1e-3);
    EXPECT_EQ(copy["z"].get<int>(), first["z"].get<int>() + 1);

    // The copy is selected; its bar deletes it.
    const auto remove = wait_text(h, "Xoá");
    ASSERT_TRUE(remove) << h.stderr_text();
    ASSERT_TRUE(h.send(click(remove->cx(), remove->cy())));
    const auto removed = h.send_until(k_state, [](const json& r) { return items(r).size() == 1; });
    ASSERT_TRUE(removed) << h.stderr_text();
    EXPECT_EQ(items(removed->record)[0]["id"], first["id"]);
    EXPECT_FALSE(find_text(h.shown_texts(), "Nhân bản"));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

namespace {

// A project whose only slide holds one page filling it.
fs::path filling_project(const fs::path& dir)
{
    const fs::path pdf = dir / "wide.pdf";
    EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1, qm::fixtures::PageSize{960, 540})));
    qm::core::ProjectIo io;
    io.source_name = "wide.pdf";
    io.page_aspects = {960.0f / 540.0f};
    qm::core::PlacedPage page;
    page.id = 1;
    page.page = 0;
    page.x = 0;
    page.y = 0;
    page.w = 100;
    page.aspect = 960.0f / 540.0f;
    io.slides.push_back({{page}, {}});
    io.next_id = 2;
    const auto text = qm::core::write_project_json(io);
    EXPECT_TRUE(text.has_value());
    const fs::path project = dir / "filling.pdfqm";
    EXPECT_TRUE(qm::core::save_project_file(project, *text, pdf, {}).has_value());
    return project;
}

// Starts the program on the project at `width`, selects the page and gives
// the texts that show then, with the room right of the canvas.
struct Filled {
    std::vector<Shown> shown;
    double room = 0;
    double canvas_right = 0;
    bool ok = false;
};
Filled open_filled(const fs::path& project, int width, const char* lang)
{
    Filled out;
    std::vector<std::string> args{"--width", std::to_string(width), "--height", "859", "--lang", lang,
                                  project.string()};
    DriverHarness h(QM_QUILLMERE_EXE, args);
    const auto opened = h.send_until(k_state, [](const json& r) { return ready(r, 1) && items(r).size() == 1; });
    EXPECT_TRUE(opened) << h.stderr_text();
    if (!opened)
        return out;
    const Stage stage(opened->record);
    out.canvas_right = stage.left + stage.w;
    out.room = opened->record["width"].get<double>() - out.canvas_right;
    h.send(click(stage.left + stage.w / 2, stage.top + stage.h / 2));
    const char* probe = std::string(lang) == "en" ? "Delete" : "Xoá";
    out.ok = wait_text(h, probe).has_value();
    out.shown = h.shown_texts();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    return out;
}

} // namespace

TEST(PageToolsProcess, ASlideFillingPageTakesTheToolbarOrTheInspectorByTheRoomRightOfTheCanvas)
{
    qm::fixtures::TempDir dir{"tools-filling"};
    const fs::path project = filling_project(dir.path());
    // The slide is centred in the workspace: every 2 px of window add 1 px of room.
    const Filled probe = open_filled(project, 1456, "vi");
    ASSERT_TRUE(probe.ok);
    const auto width_for = [&](double room) { return int(std::lround(1456 + 2 * (room - probe.room))); };

    // Room for the toolbar but not the inspector.
    const Filled toolbar = open_filled(project, width_for(200), "vi");
    ASSERT_TRUE(toolbar.ok);
    ASSERT_GE(toolbar.room, 190);
    ASSERT_LT(toolbar.room, 244);
    const auto scale = find_text(toolbar.shown, "Co giãn");
    const auto backward = find_text(toolbar.shown, "Xuống dưới");
    ASSERT_TRUE(scale && backward);
    EXPECT_GT(scale->x, toolbar.canvas_right + 12);
    EXPECT_LT(scale->x, toolbar.canvas_right + 12 + 60);
    EXPECT_GT(backward->y, scale->y + 150);  // one row under the other
    EXPECT_FALSE(find_text(toolbar.shown, "ĐANG CHỌN"));

    // Room for the inspector.
    const Filled inspector = open_filled(project, width_for(260), "vi");
    ASSERT_TRUE(inspector.ok);
    ASSERT_GE(inspector.room, 250);
    const auto number = find_text(inspector.shown, "TRANG PDF 01");
    ASSERT_TRUE(number) << "no page number";
    EXPECT_GT(number->x, inspector.canvas_right + 12);
    EXPECT_TRUE(find_text(inspector.shown, "ĐANG CHỌN"));

    const Filled english = open_filled(project, width_for(260), "en");
    ASSERT_TRUE(english.ok);
    EXPECT_TRUE(find_text(english.shown, "PDF PAGE 01"));
    EXPECT_TRUE(find_text(english.shown, "SELECTED"));

    // English toolbar: every label inside the panel, the panel inside the window.
    const Filled english_toolbar = open_filled(project, width_for(200), "en");
    ASSERT_TRUE(english_toolbar.ok);
    const auto en_scale = find_text(english_toolbar.shown, "Scale");
    ASSERT_TRUE(en_scale);
    const double window_width = english_toolbar.canvas_right + english_toolbar.room;
    for (const char* label : {"Scale", "Crop", "Reset crop", "Duplicate", "Bring forward", "Send backward", "Delete"}) {
        const auto s = find_text(english_toolbar.shown, label);
        ASSERT_TRUE(s) << label;
        EXPECT_GE(s->x, english_toolbar.canvas_right + 12) << label;
        EXPECT_LE(s->x + s->w, window_width - 12) << label;
    }
}

TEST(PageToolsProcess, CropThenResetCropLeavesNoCrop)
{
    qm::fixtures::TempDir dir{"tools-crop"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", pdf.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 1); })) << h.stderr_text();
    const auto placed = h.send_until(R"({"act":"place","idx":0})", [](const json& r) { return items(r).size() == 1; });
    ASSERT_TRUE(placed);
    const Stage stage(placed->record);
    const auto frame = stage.frame(items(placed->record)[0]);
    ASSERT_TRUE(h.send(click(frame.cx(), frame.cy())));
    const auto crop = wait_text(h, "Cắt ảnh");
    ASSERT_TRUE(crop) << h.stderr_text();
    ASSERT_TRUE(h.send(click(crop->cx(), crop->cy())));

    // The left grip, dragged a fifth of the frame inwards.
    const double gx = frame.x + 1, gy = frame.cy();
    ASSERT_TRUE(h.send(pointer("move", gx, gy)));
    ASSERT_TRUE(h.send(pointer("down", gx, gy)));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(h.send(pointer("move", gx + frame.w / 5 * i / 5, gy)));
    ASSERT_TRUE(h.send(pointer("up", gx + frame.w / 5, gy)));
    const auto cropped = h.send_until(k_state, [](const json& r) {
        return items(r).size() == 1 && items(r)[0]["crop"]["left"].get<double>() > 0.05;
    });
    ASSERT_TRUE(cropped) << h.stderr_text();

    const auto reset = wait_text(h, "Đặt lại cắt");
    ASSERT_TRUE(reset) << h.stderr_text();
    ASSERT_TRUE(h.send(click(reset->cx(), reset->cy())));
    const auto done = h.send_until(k_state, [](const json& r) {
        const json& c = items(r)[0]["crop"];
        return c["left"] == 0.0 && c["right"] == 0.0 && c["top"] == 0.0 && c["bottom"] == 0.0;
    });
    EXPECT_TRUE(done) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(PageToolsProcess, SendBackwardShowsTheOtherPageInTheOverlap)
{
    qm::fixtures::TempDir dir{"tools-stack"};
    const fs::path pdf = dir.path() / "flat.pdf";
    const std::vector<qm::fixtures::Rgb> colours{{230, 20, 20}, {20, 20, 230}};
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::flat_colour_pages(colours)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", pdf.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    const auto placed = h.send_until(R"({"act":"place","idx":1})", [](const json& r) { return items(r).size() == 2; });
    ASSERT_TRUE(placed) << h.stderr_text();
    const Stage stage(placed->record);
    const auto red = stage.frame(items(placed->record)[0]);
    auto blue = stage.frame(items(placed->record)[1]);

    // Blue dragged over red's middle, half on it.
    const double tx = red.cx() - blue.w / 2 + red.w / 4, ty = red.y;
    ASSERT_TRUE(h.send(pointer("move", blue.cx(), blue.cy())));
    ASSERT_TRUE(h.send(pointer("down", blue.cx(), blue.cy())));
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(h.send(pointer("move", blue.cx() + (tx - blue.x) * i / 6, blue.cy() + (ty - blue.y) * i / 6)));
    ASSERT_TRUE(h.send(pointer("up", blue.cx() + tx - blue.x, blue.cy() + ty - blue.y)));
    const auto moved = h.send_until(k_state, [](const json& r) { return items(r).size() == 2; });
    ASSERT_TRUE(moved);
    blue = stage.frame(items(moved->record)[1]);
    const double ox = std::max(red.x, blue.x) + 10, oy = std::max(red.y, blue.y) + 10;
    ASSERT_LT(ox, std::min(red.x + red.w, blue.x + blue.w) - 10) << "no overlap";
    ASSERT_LT(oy, std::min(red.y + red.h, blue.y + blue.h) - 10) << "no overlap";

    const auto backward = wait_text(h, "Xuống dưới");
    ASSERT_TRUE(backward) << h.stderr_text();
    const int width = int(moved->record["width"].get<double>());
    const auto before = h.send(k_state);
    ASSERT_TRUE(before);
    const Rgb8 top = pixel(before->frame, width, int(ox), int(oy));
    EXPECT_GT(top.b, 150) << top.r << "," << top.g << "," << top.b;

    ASSERT_TRUE(h.send(click(backward->cx(), backward->cy())));
    const auto sent = h.send_until(k_state, [](const json& r) {
        return items(r)[1]["z"].get<int>() < items(r)[0]["z"].get<int>();
    });
    ASSERT_TRUE(sent) << h.stderr_text();
    // The picture follows once the slide is drawn again.
    bool red_on_top = false;
    for (int i = 0; i < 50 && !red_on_top; ++i) {
        const auto r = h.send(k_state);
        ASSERT_TRUE(r);
        const Rgb8 c = pixel(r->frame, width, int(ox), int(oy));
        red_on_top = c.r > 150 && c.b < 100;
    }
    EXPECT_TRUE(red_on_top);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(PageToolsProcess, RemovePdfListsTheSourcesAndARowRemovesOne)
{
    qm::fixtures::TempDir dir{"tools-sources"};
    const fs::path a = dir.path() / "a.pdf", b = dir.path() / "b.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(a, qm::fixtures::pages(2)));
    ASSERT_TRUE(qm::fixtures::write_pdf(b, qm::fixtures::pages(3)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", a.string()}, {{"QM_TEST_OPEN_PDF", b.string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"add-pdf"})"));
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return r.value("pages", 0) == 5 && !r.value("busy", true); }));
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"add-pdf"})"));
    const auto three = h.send_until(k_state, [](const json& r) {
        return r.value("pages", 0) == 8 && !r.value("busy", true) && r["sources"].size() == 3;
    });
    ASSERT_TRUE(three) << h.stderr_text();

    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"remove-pdf"})"));
    ASSERT_TRUE(wait_text(h, "Remove PDF")) << h.stderr_text();
    std::vector<Shown> rows = wait_source_rows(h, 3);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(h.send(click(rows[1].cx(), rows[1].cy())));
    // The list of sources changes before the merged document is opened
    // again: the page count follows.
    const auto two = h.send_until(k_state, [](const json& r) {
        return !r.value("busy", true) && r["sources"].is_array() && r["sources"].size() == 2 &&
               r.value("pages", 0) == 5;
    });
    ASSERT_TRUE(two) << h.stderr_text();
    EXPECT_EQ(two->record["confirm"], "");
    EXPECT_EQ(two->record.value("pages", 0), 5);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i)
        closed = !find_text(h.shown_texts(), "Remove PDF");
    EXPECT_TRUE(closed);

    // A source with a placed page asks first.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":3})"));
    ASSERT_TRUE(h.send(R"({"act":"pdf","op":"remove-pdf"})"));
    ASSERT_TRUE(wait_text(h, "Remove PDF")) << h.stderr_text();
    rows = wait_source_rows(h, 2);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(h.send(click(rows[1].cx(), rows[1].cy())));
    const auto asked = h.send_until(k_state, [](const json& r) { return r["confirm"] == "remove-source"; });
    EXPECT_TRUE(asked) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

namespace {

// A project of one slide holding `placed` (ids from 1), over a PDF of a red
// and a blue page.
fs::path two_page_project(const fs::path& dir, std::vector<qm::core::PlacedPage> placed)
{
    const fs::path pdf = dir / "two.pdf";
    const std::vector<qm::fixtures::Rgb> colours{{230, 20, 20}, {20, 20, 230}};
    EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::flat_colour_pages(colours)));
    qm::core::ProjectIo io;
    io.source_name = "two.pdf";
    io.page_aspects = {1600.0f / 900.0f, 1600.0f / 900.0f};
    for (std::size_t i = 0; i < placed.size(); ++i)
        placed[i].id = static_cast<std::int64_t>(i + 1);
    io.slides.push_back({placed, {}});
    io.next_id = static_cast<std::int64_t>(placed.size() + 1);
    const auto text = qm::core::write_project_json(io);
    EXPECT_TRUE(text.has_value());
    const fs::path project = dir / "two.pdfqm";
    EXPECT_TRUE(qm::core::save_project_file(project, *text, pdf, {}).has_value());
    return project;
}

qm::core::PlacedPage placed_page(std::int32_t page, float x, float y, float w, std::uint32_t z, float crop_left = 0)
{
    qm::core::PlacedPage p;
    p.page = page;
    p.x = x;
    p.y = y;
    p.w = w;
    p.aspect = 1600.0f / 900.0f;
    p.z = z;
    p.crop.left = crop_left;
    return p;
}

const json& item_with_id(const json& r, int id)
{
    for (const json& item : items(r))
        if (item["id"].get<int>() == id)
            return item;
    return items(r)[0];
}

// The texts that show once two reads in a row agree on `probe`'s place: a
// panel that moves or fades in is read once it has come to rest.
std::vector<Shown> settled_texts(DriverHarness& h, const std::string& probe)
{
    std::optional<Shown> before;
    std::vector<Shown> shown;
    for (int i = 0; i < 100; ++i) {
        shown = h.shown_texts();
        const auto now = find_text(shown, probe);
        if (now && before && now->x == before->x && now->y == before->y)
            return shown;
        before = now;
    }
    return shown;
}

// A press of the bar's `button`, after which the blue page (id 2) lies over
// the red one (id 1), or under it, as `blue_on_top` says.
struct Restack {
    const char* button;
    bool blue_on_top;
};

// Presses the button and waits until the pages lie as the step says.
::testing::AssertionResult restack(DriverHarness& h, const Restack& step)
{
    const auto pressed = find_text(settled_texts(h, step.button), step.button);
    if (!pressed)
        return ::testing::AssertionFailure() << "no " << step.button;
    if (!h.send(click(pressed->cx(), pressed->cy())))
        return ::testing::AssertionFailure() << "the click went unanswered";
    const auto restacked = h.send_until(k_state, [&](const json& r) {
        const bool on_top = item_with_id(r, 2)["z"].get<int>() > item_with_id(r, 1)["z"].get<int>();
        return on_top == step.blue_on_top;
    });
    if (!restacked)
        return ::testing::AssertionFailure() << h.stderr_text();
    return ::testing::AssertionSuccess();
}

// Presses Reset crop and waits until the blue page has no crop left.
::testing::AssertionResult reset_blue_crop(DriverHarness& h)
{
    const auto reset = find_text(settled_texts(h, "Đặt lại cắt"), "Đặt lại cắt");
    if (!reset)
        return ::testing::AssertionFailure() << "no Reset crop";
    if (!h.send(click(reset->cx(), reset->cy())))
        return ::testing::AssertionFailure() << "the click went unanswered";
    const auto uncropped = h.send_until(k_state, [](const json& r) {
        return item_with_id(r, 2)["crop"]["left"].get<double>() == 0.0;
    });
    if (!uncropped)
        return ::testing::AssertionFailure() << h.stderr_text();
    return ::testing::AssertionSuccess();
}

} // namespace

// Bring forward and Send backward swap the two pages' rows under their views;
// the selected page's bar stays by its frame and its crop can still be reset.
TEST(PageToolsProcess, ARestackKeepsTheBarOnTheSelectedPageAndItsCropReset)
{
    qm::fixtures::TempDir dir{"tools-restack-bar"};
    // The cropped blue page lies under the red one, each on its own side.
    const fs::path project =
        two_page_project(dir.path(), {placed_page(0, 8, 40, 30, 1), placed_page(1, 60, 40, 30, 0, 0.2f)});
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", project.string()});
    const auto opened = h.send_until(k_state, [](const json& r) { return ready(r, 2) && items(r).size() == 2; });
    ASSERT_TRUE(opened) << h.stderr_text();
    const Stage stage(opened->record);
    const auto red = stage.frame(item_with_id(opened->record, 1));
    const auto blue = stage.frame(item_with_id(opened->record, 2));
    ASSERT_TRUE(h.send(click(blue.cx(), blue.cy())));
    ASSERT_TRUE(wait_text(h, "Lên trên")) << h.stderr_text();
    // Where the bar stands by the blue frame, from its first and last buttons.
    const auto bar_centre = [&](const std::vector<Shown>& shown) {
        const auto first = find_text(shown, "Co giãn"), last = find_text(shown, "Xoá");
        return first && last ? (first->x + last->x + last->w) / 2 : -1.0;
    };
    const auto selected = settled_texts(h, "Lên trên");
    const double centre = bar_centre(selected);
    ASSERT_GT(centre, 0);
    ASSERT_LT(std::abs(centre - blue.cx()), std::abs(centre - red.cx()));

    for (const Restack& step : {Restack{"Lên trên", true}, Restack{"Xuống dưới", false}}) {
        SCOPED_TRACE(step.button);
        ASSERT_TRUE(restack(h, step));
        // The bar is where it was, by the blue page.
        const auto after = settled_texts(h, "Lên trên");
        EXPECT_NEAR(bar_centre(after), centre, 1.0);
        const auto duplicate = find_text(after, "Nhân bản"), duplicate_before = find_text(selected, "Nhân bản");
        ASSERT_TRUE(duplicate && duplicate_before);
        EXPECT_EQ(duplicate->y, duplicate_before->y);
    }
    // Reset crop still works on the blue page.
    EXPECT_TRUE(reset_blue_crop(h));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// With the slide filled by both pages the inspector shows the selected page:
// its number and its Reset crop stay through both restacks.
TEST(PageToolsProcess, ARestackKeepsTheInspectorOnTheSelectedPage)
{
    qm::fixtures::TempDir dir{"tools-restack-inspector"};
    const fs::path project =
        two_page_project(dir.path(), {placed_page(0, 0, 0, 100, 0), placed_page(1, 0, 0, 100, 1, 0.2f)});
    DriverHarness h(QM_QUILLMERE_EXE, {"--width", "1920", "--height", "859", "--lang", "vi", project.string()});
    const auto opened = h.send_until(k_state, [](const json& r) { return ready(r, 2) && items(r).size() == 2; });
    ASSERT_TRUE(opened) << h.stderr_text();
    const Stage stage(opened->record);
    // The blue page is on top: a press in the middle selects it.
    ASSERT_TRUE(h.send(click(stage.left + stage.w / 2, stage.top + stage.h / 2)));
    ASSERT_TRUE(wait_text(h, "TRANG PDF 02")) << h.stderr_text();
    ASSERT_TRUE(wait_text(h, "Đặt lại cắt")) << h.stderr_text();

    for (const Restack& step : {Restack{"Xuống dưới", false}, Restack{"Lên trên", true}}) {
        SCOPED_TRACE(step.button);
        ASSERT_TRUE(restack(h, step));
        const auto shown = settled_texts(h, step.button);
        EXPECT_TRUE(find_text(shown, "TRANG PDF 02"));
        EXPECT_FALSE(find_text(shown, "TRANG PDF 01"));
        EXPECT_TRUE(find_text(shown, "Đặt lại cắt"));
    }
    EXPECT_TRUE(reset_blue_crop(h));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
