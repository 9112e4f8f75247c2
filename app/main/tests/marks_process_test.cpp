// Marks in the built program, driven through its command folder: one mark of
// every drawing tool, an eraser drag taking two, typed text; then everything
// undone and redone, and the canvas rows as they were, to the byte.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;

namespace {

struct Canvas {
    double left = 0, top = 0, width = 0, height = 0;
    // Slide percent to window pixels.
    std::pair<double, double> at(double x, double y) const
    {
        return {left + x / 100 * width, top + y / 100 * height};
    }
};

class MarksRun {
public:
    MarksRun(DriverHarness& h, Canvas c) : h_(h), c_(c) {}

    nlohmann::json send(const std::string& json)
    {
        const auto r = h_.send(json);
        EXPECT_TRUE(r) << json << "\n" << h_.stderr_text();
        return r ? r->record : nlohmann::json();
    }
    nlohmann::json tool(const std::string& id) { return send(fmt::format(R"({{"act":"tool","op":"{}"}})", id)); }
    nlohmann::json pointer(const char* op, double x, double y)
    {
        const auto [px, py] = c_.at(x, y);
        return send(fmt::format(R"({{"act":"pointer","op":"{}","x":{},"y":{}}})", op, px, py));
    }
    nlohmann::json click(double x, double y)
    {
        const auto [px, py] = c_.at(x, y);
        return send(fmt::format(R"({{"act":"click","x":{},"y":{}}})", px, py));
    }
    // Press at the first point, move through the rest, release at the last.
    nlohmann::json drag(const std::vector<std::pair<double, double>>& pts)
    {
        pointer("down", pts.front().first, pts.front().second);
        for (std::size_t i = 1; i < pts.size(); ++i)
            pointer("move", pts[i].first, pts[i].second);
        return pointer("up", pts.back().first, pts.back().second);
    }
    std::string rows() const { return qm::fixtures::slurp(h_.commands() / "rows.json"); }

private:
    DriverHarness& h_;
    Canvas c_;
};

const nlohmann::json& marks_of(const nlohmann::json& record) { return record["project"]["slides"][0]["marks"]; }

std::vector<std::string> kinds_of(const nlohmann::json& record)
{
    std::vector<std::string> out;
    for (const auto& m : marks_of(record))
        out.push_back(m["kind"]);
    return out;
}

} // namespace

TEST(MarksProcess, EveryToolErasingAndTextThenUndoAllAndRedoAllGiveTheSameRows)
{
    qm::fixtures::TempDir dir{"marks-run"};
    const fs::path pdf = dir.path() / "fixture.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2)));
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()});
    ASSERT_TRUE(h.started());
    const auto opened = h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) {
        return r.value("pages", 0) == 2 && r["stage"].is_array() && r["stage"][2].get<double>() > 100;
    });
    ASSERT_TRUE(opened) << h.stderr_text();
    const auto& stage = opened->record["stage"];
    MarksRun run(h, {stage[0].get<double>(), stage[1].get<double>(), stage[2].get<double>(), stage[3].get<double>()});

    // One mark with each drawing tool, each where no other lies.
    struct Stroke {
        const char* tool;
        const char* kind;
        std::vector<std::pair<double, double>> pts;
    };
    const Stroke strokes[] = {
        {"pen", "Pen", {{10, 10}, {12, 10.5}, {15, 10}, {18, 9.5}, {20, 10}}},
        {"hi", "Highlighter", {{10, 20}, {13, 20}, {17, 20.5}, {20, 20}}},
        {"line", "Line", {{10, 30}, {20, 35}}},
        {"arrow", "Arrow", {{10, 45}, {20, 50}}},
        {"rect", "Rect", {{30, 10}, {40, 20}}},
        {"ellipse", "Ellipse", {{30, 30}, {40, 40}}},
        {"cloud", "Cloud", {{50, 10}, {60, 20}}},
    };
    std::vector<std::string> kinds;
    for (const Stroke& s : strokes) {
        run.tool(s.tool);
        const auto r = run.drag(s.pts);
        kinds.push_back(s.kind);
        EXPECT_EQ(kinds_of(r), kinds) << s.tool << "\n" << h.stderr_text();
    }

    // A text mark, typed into, then the selection cleared on the empty slide:
    // the typed text goes into the mark.
    run.tool("text");
    auto r = run.drag({{70, 10}});
    ASSERT_EQ(marks_of(r).size(), 8u);
    EXPECT_EQ(marks_of(r)[7]["kind"], "Text");
    EXPECT_EQ(r["mark_selected"], marks_of(r)[7]["id"].get<std::int64_t>() & 0xffffffff);
    run.send(R"({"act":"text","op":"Xin chào"})");
    run.tool("select");
    r = run.click(90, 90);
    EXPECT_EQ(r["mark_selected"], -1);
    EXPECT_EQ(marks_of(r)[7]["text"], "Xin chào");

    // A note, typed into; the eraser's press writes that text first.
    run.tool("note");
    run.drag({{70, 40}});
    run.send(R"({"act":"text","op":"Ghi chú"})");
    // One eraser drag across the pen and highlighter strokes takes both.
    run.tool("eraser");
    r = run.drag({{15, 5}, {15, 9}, {15, 13}, {15, 17}, {15, 21}, {15, 25}});
    EXPECT_EQ(kinds_of(r), (std::vector<std::string>{"Line", "Arrow", "Rect", "Ellipse", "Cloud", "Text", "Note"}))
        << h.stderr_text();
    EXPECT_EQ(marks_of(r)[6]["text"], "Ghi chú");
    run.tool("select");
    const auto before = run.click(90, 90);
    EXPECT_EQ(before["mark_selected"], -1);
    const std::string rows_before = run.rows();
    const auto rows_json = nlohmann::json::parse(rows_before, nullptr, false);
    ASSERT_TRUE(rows_json.is_array()) << rows_before;
    ASSERT_EQ(rows_json.size(), 7u);
    EXPECT_EQ(rows_json[5]["kind"], "text");
    EXPECT_EQ(rows_json[5]["text"], "Xin chào");
    for (const auto& row : rows_json) {
        EXPECT_FALSE(row["selected"].get<bool>());
        EXPECT_EQ(row["path"].get<std::string>().find("nan"), std::string::npos);
    }

    // Everything undone, one step at a time: seven strokes, the text, the note, the erasing.
    int undone = 0;
    for (; undone < 30 && !marks_of(r).empty(); ++undone)
        r = run.send(R"({"act":"undo"})");
    EXPECT_EQ(undone, 10);
    EXPECT_TRUE(marks_of(r).empty());
    EXPECT_EQ(run.rows(), "[\n]\n");
    r = run.send(R"({"act":"undo"})");  // nothing left to undo
    EXPECT_TRUE(marks_of(r).empty());

    // Everything redone, and one redo more that has nothing to do.
    for (int i = 0; i <= undone; ++i)
        r = run.send(R"({"act":"redo"})");
    EXPECT_EQ(r["project"], before["project"]);
    EXPECT_EQ(r["mark_selected"], -1);
    EXPECT_EQ(run.rows(), rows_before);

    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
