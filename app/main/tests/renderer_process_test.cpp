// The windows' back end in the built program: the choice and its fall-back
// lines, the first-frame line, a forced back end that fails, the snapshot.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <string>

using qm::fixtures::DriverHarness;
using qm::fixtures::count_of;

namespace {

// The tail has_line_with expects at the very end of a line, so it carries no newline: the lines it
// is compared with are cut before theirs.
const std::string fall_back = " . Falling back to the next surface candidate";

// A line that holds `part` and ends with `end`.
bool has_line_with(const std::string& text, const std::string& part, const std::string& end)
{
    size_t from = 0;
    while (from < text.size()) {
        // With no newline left, find returns npos and min turns it into the text's size, so an
        // unterminated last line is still checked. For "ab\ncd" the cuts are 0 to 2 and 3 to 5;
        // from then becomes 6 and the loop ends.
        const size_t eol = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, eol - from);
        // Both parts must sit on the same line; whatever reason stands between them is left open.
        if (line.find(part) != std::string::npos && line.ends_with(end))
            return true;
        from = eol + 1;
    }
    return false;
}

} // namespace

// With no arguments and no extra environment, opengl and vulkan are each refused with a fall-back
// line before software draws the first frame.
TEST(RendererProcess, OffscreenWithoutDisplayFallsBackToSoftware)
{
    DriverHarness h(QM_QUILLMERE_EXE, {});
    ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on software t=")) << h.stderr_text();
    const auto reply = h.send(R"({"act":"state"})");
    ASSERT_TRUE(reply);
    // The frame that comes with the reply must be exactly 5,002,816 bytes.
    EXPECT_EQ(reply->frame.size(), size_t{1456} * 859 * 4);
    const std::string err = h.stderr_text();
    EXPECT_TRUE(has_line_with(err, "Failed to initialize Skia opengl surface: ", fall_back)) << err;
    EXPECT_TRUE(has_line_with(err, "Failed to initialize Skia vulkan surface: ", fall_back)) << err;
    // Together with the two checks above, a count of two rules out a failure line for any further
    // candidate.
    EXPECT_EQ(count_of(err, "Failed to initialize Skia "), 2u) << err;
    EXPECT_EQ(count_of(err, "[renderer] first frame on "), 1u) << err;
    ASSERT_TRUE(h.wait_for_stderr("ms first frame")) << h.stderr_text();
    // More work after the first frame must not write the timing line a second time.
    ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
    EXPECT_EQ(count_of(h.stderr_text(), "ms first frame"), 1u) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0);
}

TEST(RendererProcess, ABackEndNamedByTheEnvironmentIsNotChosen)
{
    DriverHarness h(QM_QUILLMERE_EXE, {}, {{"QT_QUICK_BACKEND", "software"}});
    ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on software t=")) << h.stderr_text();
    // With the variable set, no other surface is even tried, so there is no failure line at all.
    EXPECT_EQ(h.stderr_text().find("Failed to initialize Skia"), std::string::npos) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0);
}

TEST(RendererProcess, AForcedBackEndThatCannotStartEndsTheProgramWithOne)
{
    // Forcing vulkan leaves no candidate to fall back to, so the program has to end by itself; no
    // command is sent.
    DriverHarness h(QM_QUILLMERE_EXE, {}, {{"QSG_RHI_BACKEND", "vulkan"}});
    const auto end = h.wait_exit(std::chrono::seconds(60));
    const std::string err = h.stderr_text();
    EXPECT_EQ(end.code, 1) << err;
    // Zero here means an ordinary exit, not a death by signal.
    EXPECT_EQ(end.signal, 0) << err;
    EXPECT_NE(err.find("Could not initialize any Skia surface. Tried vulkan: "), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed to initialize Skia"), std::string::npos) << err;
    EXPECT_EQ(err.find("[renderer] first frame"), std::string::npos) << err;
}

TEST(RendererProcess, ABackEndThatFailsOnTheWindowEndsTheProgramWithOne)
{
    DriverHarness h(QM_QUILLMERE_EXE, {});
    // The failure has to hit a window that already draws, so the first frame is awaited before the
    // error is injected.
    ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on software t=")) << h.stderr_text();
    (void)h.send(R"({"act":"sgerror","op":"device lost"})", std::chrono::seconds(5));
    const auto end = h.wait_exit(std::chrono::seconds(60));
    const std::string err = h.stderr_text();
    EXPECT_EQ(end.code, 1) << err;
    EXPECT_EQ(end.signal, 0) << err;
    // The injected text comes back as the reason, and is reported once only.
    EXPECT_EQ(count_of(err, "Could not initialize any Skia surface. Tried software: device lost"), 1u) << err;
    EXPECT_NE(qm::fixtures::slurp(h.launch_log())
                  .find("Could not initialize any Skia surface. Tried software: device lost"),
              std::string::npos);
}

// QM_SKIA_PARTIAL_RENDERING=log: a line with the repainted share for each
// frame, the first one whole; no such line without it or with another value.
TEST(RendererProcess, TheLogModeWritesTheRepaintedShareOfEachFrame)
{
    struct Row {
        std::map<std::string, std::string> env;
        bool lines;
    };
    const Row rows[] = {
        {{{"QM_SKIA_PARTIAL_RENDERING", "log"}}, true},
        {{}, false},
        {{{"QM_SKIA_PARTIAL_RENDERING", "LOG"}}, false},
        {{{"QM_SKIA_PARTIAL_RENDERING", ""}}, false},
    };
    for (const Row& row : rows) {
        // Each row sets one variable at most, so its value names the row; the empty map is caught
        // first because begin() could not be dereferenced.
        SCOPED_TRACE(row.env.empty() ? std::string("(unset)") : row.env.begin()->second);
        DriverHarness h(QM_QUILLMERE_EXE, {}, row.env);
        ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on software t=")) << h.stderr_text();
        // A command makes frames of its own: a slide with a page on it.
        ASSERT_TRUE(h.send(R"({"act":"place","idx":0})"));
        if (row.lines) {
            ASSERT_TRUE(h.wait_for_stderr("repainting 100.00%")) << h.stderr_text();
            const std::string err = h.stderr_text();
            static const std::regex share(R"(qm\.renderer: repainting (\d+)\.(\d\d)%)");
            std::size_t count = 0;
            // The iterator points into err, so the text must be a named string that outlives the
            // loop.
            for (auto it = std::sregex_iterator(err.begin(), err.end(), share); it != std::sregex_iterator(); ++it) {
                ++count;
                EXPECT_LE(std::stoi((*it)[1]), 100) << (*it)[0];
            }
            // One line for the whole first frame and at least one for a later frame.
            EXPECT_GE(count, 2u) << err;
        } else {
            // Looked for only after the place command was answered, so that its work is covered
            // too.
            EXPECT_EQ(h.stderr_text().find("repainting "), std::string::npos) << h.stderr_text();
        }
        EXPECT_EQ(h.close().code, 0);
    }
}
