// The slide canvas of the built program, driven through its command folder
// with real pointer events: a placed page moved, a pen stroke drawn and seen
// in the window's picture, a mark dragged away and back, an eraser sweep.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <cmath>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::count_of;
using nlohmann::json;

namespace {

// Row length in pixels used to index the picture; a window of another width would make rgb_at read
// from the wrong rows.
constexpr int frame_w = 1456;

// Member order matters: pdf is built from dir, so dir must come first. The check is an EXPECT
// because gtest's ASSERT macros return from the function and cannot be used in a constructor.
struct Doc {
    qm::fixtures::TempDir dir{"canvas-doc"};
    fs::path pdf = dir.path() / "fixture.pdf";
    Doc() { EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2))); }
};

// The slide on screen, from the record's "stage".
struct Stage {
    double left = 0, top = 0, w = 0, h = 0;
    explicit Stage(const json& r)
        : left(r["stage"][0].get<double>()), top(r["stage"][1].get<double>()), w(r["stage"][2].get<double>()),
          h(r["stage"][3].get<double>())
    {
    }
    // Marks and items are stored in percent of the slide, pointer events take window pixels. With
    // left 100 and w 800, px(25) is 100 + 200 = 300.
    double px(double x_percent) const { return left + x_percent / 100 * w; }
    double py(double y_percent) const { return top + y_percent / 100 * h; }
};

std::string pointer(const char* op, double x, double y)
{
    return json{{"act", "pointer"}, {"op", op}, {"x", x}, {"y", y}}.dump();
}

// Returns a reference into r, so on a temporary such as slide0(state()) the result must be copied
// or used within the same statement.
const json& slide0(const json& r) { return r["project"]["slides"][0]; }

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb rgb_at(const std::string& frame, int x, int y)
{
    // Four bytes a pixel, rows packed without gaps: (10, 2) starts at byte (2 * 1456 + 10) * 4 =
    // 11688. A negative coordinate wraps here, but the next check returns before the index is
    // used.
    const size_t i = (size_t(y) * frame_w + size_t(x)) * 4;
    // Outside the picture the answer is black, which neither colour test here accepts. Without the
    // width check, an x past the right edge would read the next row.
    if (x < 0 || y < 0 || x >= frame_w || frame.size() < i + 4)
        return {};
    // Plain char may be signed; without the cast a channel of 128 or more could come out negative.
    return {static_cast<unsigned char>(frame[i]), static_cast<unsigned char>(frame[i + 1]),
            static_cast<unsigned char>(frame[i + 2])};
}

bool reddish(Rgb c) { return c.r > 170 && c.g < 120 && c.b < 120; }

// Whether a pixel within `reach` of (x, y) satisfies `want`.
template <typename F>
bool near_pixel(const std::string& frame, double x, double y, int reach, F want)
{
    // A square of 2 * reach + 1 pixels a side, left at the first match: reach 2 looks at 25 pixels
    // at most.
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (want(rgb_at(frame, int(std::lround(x)) + dx, int(std::lround(y)) + dy)))
                return true;
    return false;
}

class CanvasProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.started());
        // A missing "busy" counts as busy. The width check refuses a record whose stage is not yet
        // of a usable size, since every pointer position is worked out from it.
        const auto opened = h.send_until(R"({"act":"state"})", [](const json& r) {
            return r.value("pages", 0) == 2 && !r.value("busy", true) && r["stage"][2].get<double>() > 100;
        });
        ASSERT_TRUE(opened) << h.stderr_text();
        // Read once per test: all later conversions rely on the slide keeping its place and size
        // in the window.
        stage = Stage(opened->record);
    }
    void TearDown() override { EXPECT_EQ(h.close().code, 0) << h.stderr_text(); }

    json state()
    {
        // Without a reply this is a null json, and indexing that through slide0 throws, which
        // fails the test.
        const auto r = h.send(R"({"act":"state"})");
        return r ? r->record : json();
    }
    // A drag with the left button through `steps` moves.
    void drag(double x0, double y0, double x1, double y1, int steps)
    {
        ASSERT_TRUE(h.send(pointer("move", x0, y0)));
        ASSERT_TRUE(h.send(pointer("down", x0, y0)));
        // Starts at 1 because the press already stands at the start; the last move lands on the
        // end point. From 100 to 200 in 4 steps: 125, 150, 175, 200.
        for (int i = 1; i <= steps; ++i)
            ASSERT_TRUE(h.send(pointer("move", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)));
        ASSERT_TRUE(h.send(pointer("up", x1, y1)));
    }

    // Declared before h, whose arguments name the PDF: the file is written before the program
    // starts, and the folder outlives the harness on destruction.
    Doc doc;
    DriverHarness h{QM_QUILLMERE_EXE, {doc.pdf.string()}};
    // Stage has no default constructor, so zeros stand here until SetUp reads the real rectangle.
    Stage stage{json{{"stage", {0, 0, 0, 0}}}};
};

} // namespace

TEST_F(CanvasProcess, APlacedPageMovedByTenPercentLogsOnePressAndOneUndoRestoresIt)
{
    const auto placed = h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return r["project"]["slides"][0]["items"].size() == 1;
    });
    ASSERT_TRUE(placed) << h.stderr_text();
    const json item = slide0(placed->record)["items"][0];
    const double x0 = item["x"], y0 = item["y"], w = item["w"], aspect = item["aspect"];
    // w is a percent of the slide's width, so the height must be rescaled to a percent of its
    // height. With w 27, aspect 0.75 and a 16:9 stage: 36 * 16 / 9 = 64.
    const double h_percent = w / aspect * (stage.w / stage.h);
    const double cx = stage.px(x0 + w / 2), cy = stage.py(y0 + h_percent / 2);
    // Taken before the drag, so that only presses logged by the drag itself are counted.
    const size_t presses_before = count_of(h.stderr_text(), "[ROUTER-PRESS] id=");

    drag(cx, cy, cx + stage.w / 10, cy, 6);
    const json moved = state();
    const json after = slide0(moved)["items"][0];
    EXPECT_NEAR(after["x"].get<double>(), x0 + 10, 0.05);
    EXPECT_NEAR(after["y"].get<double>(), y0, 0.05);
    EXPECT_EQ(count_of(h.stderr_text(), "[ROUTER-PRESS] id=") - presses_before, 1u) << h.stderr_text();

    ASSERT_TRUE(h.send(R"({"act":"undo"})"));
    const json undone = slide0(state())["items"][0];
    // Compared exactly, unlike the moved position: undo has to bring back the stored value, not
    // one recomputed from pixels. One undo covers all six moves.
    EXPECT_EQ(undone["x"].get<double>(), x0);
    EXPECT_EQ(undone["y"].get<double>(), y0);
}

TEST_F(CanvasProcess, APenStrokeShowsRedAlongItsPathWithItsBadge)
{
    ASSERT_EQ(h.send(R"({"act":"tool","op":"pen"})")->record["tool"], "pen");
    // 30 moves, left to right with a bend, on the empty slide.
    const double x0 = stage.px(20), y0 = stage.py(60);
    ASSERT_TRUE(h.send(pointer("move", x0, y0)));
    ASSERT_TRUE(h.send(pointer("down", x0, y0)));
    std::vector<std::pair<double, double>> along;
    // x runs from 20 % to 70 % of the slide; y rises from 60 % to about 40 % at move 15 and
    // returns to about 60 %.
    for (int i = 1; i <= 30; ++i) {
        const double x = x0 + stage.w * 0.5 * i / 30;
        const double y = y0 - stage.h * 0.2 * std::sin(i / 30.0 * 3.14159);
        along.emplace_back(x, y);
        ASSERT_TRUE(h.send(pointer("move", x, y)));
    }
    ASSERT_TRUE(h.send(pointer("up", along.back().first, along.back().second)));

    const auto drawn = h.send_until(R"({"act":"state"})", [](const json& r) {
        return r["project"]["slides"][0]["marks"].size() == 1;
    });
    ASSERT_TRUE(drawn) << h.stderr_text();
    const json mark = slide0(drawn->record)["marks"][0];
    EXPECT_EQ(mark["kind"], "Pen");
    // At least one point for each of the 30 moves, so none was dropped or merged away.
    EXPECT_GE(mark["pts"].size(), 30u);
    for (size_t i = 0; i < along.size(); i += 5)
        EXPECT_TRUE(near_pixel(drawn->frame, along[i].first, along[i].second, 2, reddish))
            << "no red near move " << i;
    // Nothing red far from the stroke.
    EXPECT_FALSE(near_pixel(drawn->frame, stage.px(50), stage.py(90), 3, reddish));

    // The badge's blue disc just above and left of the mark's box.
    double left = 100, top = 100;
    // The smallest x and y over all points give the box's top left corner, in percent; 100 is the
    // far edge of the slide, so points on it can only lower the start value.
    for (const auto& p : mark["pts"]) {
        left = std::min(left, p[0].get<double>());
        top = std::min(top, p[1].get<double>());
    }
    // The wide reach allows for the badge's offset from the corner. The colour is matched exactly,
    // so blended edge pixels don't count.
    EXPECT_TRUE(near_pixel(drawn->frame, stage.px(left), stage.py(top), 30, [](Rgb c) {
        return c.r == 0x1f && c.g == 0x5f && c.b == 0xaf;
    }));
}

TEST_F(CanvasProcess, AMarkDraggedAwayAndBackIsUnchangedAndFilesNoStep)
{
    // A rectangle from (15, 15) to (35, 35), then the select tool.
    const auto made = h.send_until(R"({"act":"mark"})", [](const json& r) {
        return r["project"]["slides"][0]["marks"].size() == 1;
    });
    ASSERT_TRUE(made) << h.stderr_text();
    const json before = slide0(made->record)["marks"][0];
    ASSERT_EQ(made->record["tool"], "select");

    const double x = stage.px(25), y = stage.py(15);  // on the top side
    ASSERT_TRUE(h.send(pointer("move", x, y)));
    ASSERT_TRUE(h.send(pointer("down", x, y)));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(h.send(pointer("move", x + stage.w * 0.2 * i / 5, y + stage.h * 0.1 * i / 5)));
    // Read while the button is still down, so the record must already follow the drag before any
    // release.
    const json away = slide0(state())["marks"][0];
    EXPECT_NEAR(away["pts"][0][0].get<double>(), before["pts"][0][0].get<double>() + 20, 0.05);
    EXPECT_NEAR(away["pts"][0][1].get<double>(), before["pts"][0][1].get<double>() + 10, 0.05);
    // Retraces the outward positions; i = 0 gives exactly x, y, so the net offset is zero and the
    // mark can be compared whole.
    for (int i = 4; i >= 0; --i)
        ASSERT_TRUE(h.send(pointer("move", x + stage.w * 0.2 * i / 5, y + stage.h * 0.1 * i / 5)));
    ASSERT_TRUE(h.send(pointer("up", x, y)));

    const json back = state();
    EXPECT_EQ(slide0(back)["marks"][0], before);
    EXPECT_EQ(back["mark_selected"], before["id"]);
    // The one step there is takes the mark itself away: the drag filed none.
    ASSERT_TRUE(h.send(R"({"act":"undo"})"));
    EXPECT_TRUE(slide0(state())["marks"].empty());
}

TEST_F(CanvasProcess, OneEraserSweepRemovesTwoMarksAndOneUndoBringsBothBack)
{
    ASSERT_TRUE(h.send(R"({"act":"mark"})"));
    ASSERT_TRUE(h.send(R"({"act":"tool","op":"pen"})"));
    drag(stage.px(50), stage.py(60), stage.px(80), stage.py(60), 10);
    const auto two = h.send_until(R"({"act":"state"})", [](const json& r) {
        return r["project"]["slides"][0]["marks"].size() == 2;
    });
    ASSERT_TRUE(two) << h.stderr_text();
    // Kept whole, so the check after undo covers the marks' order and every field, not just their
    // number.
    const json marks = slide0(two->record)["marks"];

    ASSERT_TRUE(h.send(R"({"act":"tool","op":"eraser"})"));
    // Across the rectangle's left side (x 15) and the stroke (y 60).
    drag(stage.px(10), stage.py(25), stage.px(65), stage.py(60), 25);
    // The sweep from (10, 25) to (65, 60) meets x 15 at about y 28, within the rectangle's side
    // from 15 to 35, and ends at x 65 on the stroke, which spans 50 to 80.
    const auto erased = h.send_until(R"({"act":"state"})", [](const json& r) {
        return r["project"]["slides"][0]["marks"].empty();
    });
    ASSERT_TRUE(erased) << h.stderr_text();

    ASSERT_TRUE(h.send(R"({"act":"undo"})"));
    EXPECT_EQ(slide0(state())["marks"], marks);
}
