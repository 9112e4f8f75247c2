// The built program driven through its command folder with clicks and keys:
// every pop-up, dialog and panel of the main window opened and closed, the
// language and the theme switched twice, and not one warning of the QML
// engine on standard error.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using qm::fixtures::DriverHarness;
using qm::fixtures::ShownText;

namespace {

constexpr const char* k_state = R"({"act":"state"})";
constexpr const char* k_escape = R"({"act":"key"})";

std::string click(const ShownText& s, bool right = false)
{
    json c{{"act", "click"}, {"x", s.cx()}, {"y", s.cy()}};
    if (right)
        c["right"] = true;
    return c.dump();
}

// The text shown now, when `name` is given only under that object name.
std::optional<ShownText> shown(DriverHarness& h, const std::string& text, const std::string& name = {})
{
    for (const ShownText& s : h.shown_texts())
        if (s.text == text && (name.empty() || s.name == name))
            return s;
    return std::nullopt;
}

// Waits (bounded: a hang guard) until the text shows, or is gone.
std::optional<ShownText> wait_text(DriverHarness& h, const std::string& text, const std::string& name = {})
{
    for (int i = 0; i < 100; ++i) {
        if (auto s = shown(h, text, name))
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

bool wait_gone(DriverHarness& h, const std::string& text, const std::string& name = {})
{
    for (int i = 0; i < 100; ++i) {
        if (!shown(h, text, name))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Lines of standard error that come from the QML engine: a markup location,
// or one of the warnings it prints without one.
std::string qml_warnings(const std::string& err)
{
    static const std::regex qml_line(R"(\.qml:\d+|Binding loop|Cannot assign to read-only property|TypeError|ReferenceError|QQmlComponent|QQmlApplicationEngine)");
    std::istringstream lines(err);
    std::string line, found;
    while (std::getline(lines, line))
        if (std::regex_search(line, qml_line))
            found += line + "\n";
    return found;
}

} // namespace

TEST(WindowProcess, EveryPopUpDialogAndPanelOpensAndClosesWithoutAQmlWarning)
{
    qm::fixtures::TempDir dir{"window-process"};
    const fs::path pdf = dir.path() / "deck.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2, qm::fixtures::a4_landscape)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", "--width", "1456", "--height", "859", pdf.string()});
    const auto opened = h.send_until(k_state, [](const json& r) {
        return r.value("pages", 0) == 2 && !r.value("busy", true) && r["stage"].is_array() &&
               r["stage"][2].get<double>() > 100;
    });
    ASSERT_TRUE(opened) << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return r["project"]["slides"][0]["items"].size() == 1;
    })) << h.stderr_text();

    // Opens with a click on `opener`, waits for `sign`, closes with `closer`
    // (a click on that text, or Escape when empty), waits for `sign` to go.
    auto round = [&](const std::string& opener, const std::string& sign, const std::string& closer,
                     const std::string& sign_name = {}) {
        SCOPED_TRACE(sign);
        const auto at = wait_text(h, opener);
        ASSERT_TRUE(at) << opener << "\n" << h.stderr_text();
        ASSERT_TRUE(h.send(click(*at)));
        ASSERT_TRUE(wait_text(h, sign, sign_name)) << h.stderr_text();
        if (closer.empty()) {
            ASSERT_TRUE(h.send(k_escape));
        } else {
            const auto close = wait_text(h, closer);
            ASSERT_TRUE(close) << closer;
            ASSERT_TRUE(h.send(click(*close)));
        }
        ASSERT_TRUE(wait_gone(h, sign, sign_name)) << h.stderr_text();
    };

    // The file menu, then its "Remove PDF" row: the source list.
    round("File", "Append another PDF source", "");
    {
        SCOPED_TRACE("source list");
        const auto file = wait_text(h, "File");
        ASSERT_TRUE(file);
        ASSERT_TRUE(h.send(click(*file)));
        const auto remove = wait_text(h, "Remove PDF");
        ASSERT_TRUE(remove);
        ASSERT_TRUE(h.send(click(*remove)));
        ASSERT_TRUE(wait_gone(h, "Append another PDF source"));
        ASSERT_TRUE(wait_text(h, "Remove PDF", "title")) << h.stderr_text();
        // A click beside the card closes the list.
        ASSERT_TRUE(h.send(R"({"act":"click","x":20,"y":20})"));
        ASSERT_TRUE(wait_gone(h, "Remove PDF", "title")) << h.stderr_text();
    }

    // The help menu, then About from it.
    round("Help", "About Quillmere", "");
    {
        SCOPED_TRACE("about");
        const auto help = wait_text(h, "Help");
        ASSERT_TRUE(help);
        ASSERT_TRUE(h.send(click(*help)));
        const auto about = wait_text(h, "About Quillmere");
        ASSERT_TRUE(about);
        ASSERT_TRUE(h.send(click(*about)));
        ASSERT_TRUE(wait_text(h, "Build slides from PDF")) << h.stderr_text();
        const auto close = wait_text(h, "Close");
        ASSERT_TRUE(close);
        ASSERT_TRUE(h.send(click(*close)));
        ASSERT_TRUE(wait_gone(h, "Build slides from PDF")) << h.stderr_text();
    }

    // The theme picker, twice: dark, then light again.
    round("Theme: Light", "High contrast", "Dark");
    ASSERT_TRUE(wait_text(h, "Theme: Dark")) << h.stderr_text();
    round("Theme: Dark", "High contrast", "Light");
    ASSERT_TRUE(wait_text(h, "Theme: Light")) << h.stderr_text();

    // The language, twice.
    {
        const auto vi = wait_text(h, "VI");
        ASSERT_TRUE(vi);
        ASSERT_TRUE(h.send(click(*vi)));
        ASSERT_TRUE(wait_text(h, "Tệp")) << h.stderr_text();
        const auto en = wait_text(h, "EN");
        ASSERT_TRUE(en);
        ASSERT_TRUE(h.send(click(*en)));
        ASSERT_TRUE(wait_text(h, "File")) << h.stderr_text();
    }

    // The page preview, from the first page of the top strip.
    ASSERT_TRUE(h.send(R"({"act":"click","x":104,"y":76})"));
    ASSERT_TRUE(wait_text(h, "PDF PAGE 01")) << h.stderr_text();
    ASSERT_TRUE(h.send(k_escape));
    ASSERT_TRUE(wait_gone(h, "PDF PAGE 01")) << h.stderr_text();

    // The custom-size dialog, from the output-size list of the settings.
    {
        SCOPED_TRACE("custom size");
        const auto size = wait_text(h, "1920 × 1080 · 16:9", "value");
        ASSERT_TRUE(size) << h.stderr_text();
        ASSERT_TRUE(h.send(click(*size)));
        const auto custom = wait_text(h, "Custom…");
        ASSERT_TRUE(custom) << h.stderr_text();
        ASSERT_TRUE(h.send(click(*custom)));
        ASSERT_TRUE(wait_text(h, "Custom resolution")) << h.stderr_text();
        ASSERT_TRUE(h.send(k_escape));
        ASSERT_TRUE(wait_gone(h, "Custom resolution")) << h.stderr_text();
    }

    // The slide menu, by a right press on the first card.
    {
        SCOPED_TRACE("slide menu");
        const auto card = wait_text(h, "Slide 1", "caption");
        ASSERT_TRUE(card) << h.stderr_text();
        ASSERT_TRUE(h.send(click(*card, true)));
        ASSERT_TRUE(wait_text(h, "Duplicate slide")) << h.stderr_text();
        ASSERT_TRUE(h.send(k_escape));
        ASSERT_TRUE(wait_gone(h, "Duplicate slide")) << h.stderr_text();
    }

    // The style panel, on a text mark.
    {
        SCOPED_TRACE("style panel");
        ASSERT_TRUE(h.send(R"({"act":"tool","op":"text"})"));
        const auto& stage = opened->record["stage"];
        const double x = stage[0].get<double>() + stage[2].get<double>() * 0.3;
        const double y = stage[1].get<double>() + stage[3].get<double>() * 0.5;
        ASSERT_TRUE(h.send(json{{"act", "click"}, {"x", x}, {"y", y}}.dump()));
        ASSERT_TRUE(h.send(R"({"act":"text","op":"Hello"})"));
        ASSERT_TRUE(h.send(R"({"act":"tool","op":"select"})"));
        // The mark chosen in the marks list.
        const auto row = wait_text(h, "Text · Hello");
        ASSERT_TRUE(row) << h.stderr_text();
        ASSERT_TRUE(h.send(click(*row)));
        // Choosing the mark may open the panel by itself; else the pill does.
        if (!wait_text(h, "Apply")) {
            const auto pill = wait_text(h, "3 px");
            ASSERT_TRUE(pill) << h.stderr_text();
            ASSERT_TRUE(h.send(click(*pill)));
            ASSERT_TRUE(wait_text(h, "Apply")) << h.stderr_text();
        }
        ASSERT_TRUE(h.send(k_escape));
        ASSERT_TRUE(wait_gone(h, "Apply")) << h.stderr_text();
    }

    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    const std::string err = h.stderr_text();
    EXPECT_EQ(qml_warnings(err), "") << err;
}
