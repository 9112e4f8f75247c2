// Presenting in the built program, driven through its command folder on a
// 1920 x 1080 offscreen screen: F5, the bar's counter and next arrow, Escape.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using qm::fixtures::DriverHarness;
using Shown = qm::fixtures::ShownText;
using qm::fixtures::count_of;
using qm::fixtures::find_text;
using nlohmann::json;

namespace {

// The bar hides 2.5 s after the pointer last moved (off the bar): a loaded
// machine may take that long between two commands, so the pointer is moved
// over the desk first, as a person wakes the bar.
std::optional<Shown> named(DriverHarness& h, const std::string& name)
{
    for (int i = 0; i < 50; ++i) {
        if (!h.send(json{{"act", "pointer"}, {"x", 20}, {"y", 20 + i % 2}}.dump()))
            return std::nullopt;
        for (const Shown& s : h.shown_texts())
            if (s.name == name)
                return s;
    }
    return std::nullopt;
}

bool has_name(DriverHarness& h, const std::string& name)
{
    for (const Shown& s : h.shown_texts())
        if (s.name == name)
            return true;
    return false;
}

std::string click(double x, double y) { return json{{"act", "click"}, {"x", x}, {"y", y}}.dump(); }

// The n-th "[ptrace]" line of the program's standard error. A trace ends at
// the first window event 400 ms or more after the switch armed it: the
// pointer is moved over the desk until that line is there.
std::optional<std::string> ptrace_line(DriverHarness& h, std::size_t n)
{
    static const std::string head = "[ptrace] ";
    for (int i = 0; i < 400; ++i) {
        const std::string err = h.stderr_text();
        if (count_of(err, head) >= n) {
            std::size_t at = err.find(head);
            for (std::size_t k = 1; k < n; ++k)
                at = err.find(head, at + 1);
            return err.substr(at, err.find('\n', at) - at);
        }
        if (!h.send(json{{"act", "pointer"}, {"x", 20 + i % 2}, {"y", 20}}.dump()))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TEST(PresentingProcess, F5PresentsFullScreenTheBarStepsAndEscapeReturns)
{
    qm::fixtures::TempDir dir("qm-present");
    const auto pdf = dir / "three.pdf";
    {
        std::ofstream out(pdf, std::ios::binary);
        out << qm::fixtures::pages(3, qm::fixtures::a4_landscape);
    }
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()},
                    {{"QT_QPA_PLATFORM", "offscreen:configfile=" QM_SCREEN_1920}});
    auto r = h.send_until(R"({"act":"state"})", [](const json& rec) {
        return rec.value("pages", 0) == 3 && !rec.value("busy", true);
    });
    ASSERT_TRUE(r);
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    ASSERT_TRUE(h.send(R"({"act":"slide","op":"duplicate","idx":0})"));
    r = h.send(R"({"act":"slide","op":"duplicate","idx":1})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->record["project"]["slides"].size(), 3u);
    ASSERT_TRUE(h.send(R"({"act":"nav","idx":0})"));
    r = h.send(R"({"act":"state"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->record["cur"], 0);
    EXPECT_FALSE(r->record["presenting"].get<bool>());
    EXPECT_FALSE(r->record["full_screen"].get<bool>());
    const double windowed_height = r->record["height"].get<double>();
    EXPECT_DOUBLE_EQ(r->record["footer_y"].get<double>(), windowed_height - 64);

    r = h.send(R"({"act":"key","op":"f5"})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->record["presenting"].get<bool>());
    r = h.send_until(R"({"act":"state"})", [](const json& rec) {
        return rec.value("full_screen", false) && rec["height"] == 1080;
    });
    ASSERT_TRUE(r) << "full screen on the 1920 x 1080 screen";
    EXPECT_DOUBLE_EQ(r->record["footer_y"].get<double>(), 1080.0) << "the bottom band is gone";
    // The switch's step timings reach standard error in the pointer trace's line.
    const auto entered = ptrace_line(h, 1);
    ASSERT_TRUE(entered);
    EXPECT_NE(entered->find(":present t="), std::string::npos) << *entered;
    EXPECT_NE(entered->find(" on=true fs "), std::string::npos) << *entered;

    const auto counter = named(h, "presenting_counter");
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->text, "01 / 03");
    // The next arrow lies right of the counter cell, 2 px apart; the bar's middle is 16 px below the counter's top.
    r = h.send(click(counter->x + 132 + 2 + 18, counter->y + 16));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->record["cur"], 1);
    const auto after = named(h, "presenting_counter");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->text, "02 / 03");

    r = h.send(R"({"act":"key"})");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->record["presenting"].get<bool>());
    r = h.send_until(R"({"act":"state"})", [](const json& rec) { return !rec.value("full_screen", true); });
    ASSERT_TRUE(r) << "a normal window again";
    EXPECT_DOUBLE_EQ(r->record["footer_y"].get<double>(), r->record["height"].get<double>() - 64);
    EXPECT_FALSE(has_name(h, "presenting_counter"));
    const auto left = ptrace_line(h, 2);
    ASSERT_TRUE(left);
    EXPECT_NE(left->find(" on=false fs "), std::string::npos) << *left;
    h.close();
}
