// The style panel, the confirmation dialog and the tool rail in the built
// program, driven through its command folder with the real handlers: what a
// person sets reaches the next mark the drawing handler makes, typed text is
// in its box once another tool is chosen, and Escape answers a close question.
// The window opens at 1456 x 859: the Properties pill is at (76, 483), the
// style panel's card at x 1210..1432 from y 210.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <filesystem>
#include <string>

using qm::fixtures::DriverHarness;
namespace fs = std::filesystem;

namespace {

// The program with a two-page PDF open and its canvas laid out.
class PanelsProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qm::fixtures::write_pdf(pdf_, qm::fixtures::pages(2)));
        h_ = std::make_unique<DriverHarness>(QM_QUILLMERE_EXE, std::vector<std::string>{pdf_.string()});
        ASSERT_TRUE(h_->started());
        const auto opened = h_->send_until(R"({"act":"state"})", [](const nlohmann::json& r) {
            return r.value("pages", 0) == 2 && r["stage"].is_array() && r["stage"][2].get<double>() > 100;
        });
        ASSERT_TRUE(opened) << h_->stderr_text();
        stage_ = opened->record["stage"];
    }
    void TearDown() override
    {
        if (h_ && h_->running())
            h_->close();
    }

    nlohmann::json send(const std::string& command)
    {
        const auto r = h_->send(command);
        EXPECT_TRUE(r) << command << "\n" << h_->stderr_text();
        return r ? r->record : nlohmann::json::object();
    }
    nlohmann::json click(double x, double y)
    {
        return send("{\"act\":\"click\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}");
    }
    static const nlohmann::json& marks(const nlohmann::json& r) { return r["project"]["slides"][0]["marks"]; }

    qm::fixtures::TempDir dir_{"panels-process"};
    fs::path pdf_ = dir_.path() / "fixture.pdf";
    std::unique_ptr<DriverHarness> h_;
    nlohmann::json stage_;
};

void expect_colour(const nlohmann::json& mark, double r, double g, double b)
{
    ASSERT_TRUE(mark["color"].is_array());
    EXPECT_NEAR(mark["color"][0].get<double>(), r, 0.001);
    EXPECT_NEAR(mark["color"][1].get<double>(), g, 0.001);
    EXPECT_NEAR(mark["color"][2].get<double>(), b, 0.001);
}

} // namespace

TEST_F(PanelsProcess, StylePanelSwatchWidthAndOpacityReachTheNextMark)
{
    click(76, 483);          // Properties: the style panel opens
    click(1370, 268);        // the fifth swatch of the first row (index 4, blue)
    click(1409, 414);        // width +
    click(1329, 445);        // opacity -
    const auto r = send(R"({"act":"mark"})");
    ASSERT_EQ(marks(r).size(), 1u) << r.dump();
    const auto& m = marks(r)[0];
    EXPECT_EQ(m["kind"], "Rect");
    expect_colour(m, 0.176, 0.498, 0.976);
    EXPECT_EQ(m["width"].get<double>(), 4);
    EXPECT_NEAR(m["opacity"].get<double>(), 0.9, 1e-6);
}

TEST_F(PanelsProcess, TypedTextSurvivesAToolSwitch)
{
    send(R"({"act":"tool","op":"text"})");
    const double x = stage_[0].get<double>() + stage_[2].get<double>() * 0.3;
    const double y = stage_[1].get<double>() + stage_[3].get<double>() * 0.5;
    const auto boxed = click(x, y);
    ASSERT_EQ(marks(boxed).size(), 1u) << boxed.dump();
    EXPECT_EQ(marks(boxed)[0]["kind"], "Text");
    send(R"({"act":"text","op":"Xin chào"})");
    const auto switched = send(R"({"act":"tool","op":"pen"})");
    EXPECT_EQ(switched["tool"], "pen");
    ASSERT_EQ(marks(switched).size(), 1u);
    EXPECT_EQ(marks(switched)[0]["text"], "Xin chào");
}

TEST_F(PanelsProcess, EscapeAnswersACloseQuestionAndDeleteChangesNothing)
{
    send(R"({"act":"mark"})");  // unsaved work
    const auto asked = send(R"({"act":"answer","op":"close-request"})");
    EXPECT_EQ(asked["confirm"], "close") << asked.dump();
    const auto after_delete = send(R"({"act":"key","op":"delete"})");
    EXPECT_EQ(after_delete["confirm"], "close");
    EXPECT_EQ(marks(after_delete).size(), 1u);  // the key went to the dialog, not the mark
    const auto answered = send(R"({"act":"key"})");
    EXPECT_EQ(answered["confirm"], "");
    EXPECT_TRUE(h_->running());  // cancelled: the program stays
}

TEST_F(PanelsProcess, RailQuickColourReachesTheNextMark)
{
    // The fifth quick colour of the rail (second row, middle).
    click(76, 551);
    const auto r = send(R"({"act":"mark"})");
    ASSERT_EQ(marks(r).size(), 1u) << r.dump();
    expect_colour(marks(r)[0], 0.176, 0.498, 0.976);
}
