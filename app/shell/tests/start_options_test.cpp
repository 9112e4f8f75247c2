/*
 * Checks how command line words become start options. The parser walks the words, gives an option
 * that needs a value the word after it, and takes the first free word as the document path. Scale
 * values are not stored in the result but handed to a callback, which the parse helper here
 * records. Mode and language stay raw in the result until separate functions interpret them, so an
 * unknown value reads as not given.
 */
#include <gtest/gtest.h>

#include "qm/shell/start_options.hpp"

using namespace qm::shell;

namespace {
// Pass a vector to see which scale values reach the callback, in order; without one they are
// dropped.
StartOptions parse(std::vector<std::string> args, std::vector<std::string>* scales = nullptr)
{
    return parse_start_options(args, [scales](const std::string& v) {
        if (scales)
            scales->push_back(v);
    });
}
using S = std::optional<std::string>;
using U = std::optional<uint32_t>;
} // namespace

TEST(StartOptions, PathRules)
{
    struct Case { std::vector<std::string> args; S path; };
    // An explicit --pdf beats a free word wherever it stands, and a trailing --pdf without a value
    // even clears a path found earlier. Among free words the first wins. Unknown words that start
    // with two dashes are skipped, "--" included, but a single dash starts an ordinary path, so
    // "-v" names a file.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"a.pdf"}, "a.pdf"},
        {{"a.pdf", "--pdf", "b.pdf"}, "b.pdf"},
        {{"--pdf", "b.pdf", "a.pdf"}, "b.pdf"},
        {{"a.pdf", "b.pdf"}, "a.pdf"},
        {{"--pdf", "--fps"}, "--fps"},
        {{"a.pdf", "--pdf"}, std::nullopt},
        {{"--PDF", "x.pdf"}, "x.pdf"},
        {{"-"}, "-"},
        {{"-v"}, "-v"},
        {{"--", "a.pdf"}, "a.pdf"},
        {{"--buf-worker", "a.pdf"}, "a.pdf"},
        {{"--unknown", "a.pdf"}, "a.pdf"},
    };
    for (const auto& c : cases) {
        auto o = parse(c.args);
        EXPECT_EQ(o.path, c.path) << ::testing::PrintToString(c.args);
    }
    // The word after --pdf is taken as its value even when it looks like an option, so --fps is
    // used up here and does not set its flag.
    EXPECT_FALSE(parse({"--pdf", "--fps"}).fps);
}

TEST(StartOptions, ModeAndLanguage)
{
    struct Case { std::vector<std::string> args; std::optional<int> mode; std::optional<bool> english; };
    // Values match by exact case. When an option is repeated the last one counts even if it is
    // unknown: dark followed by bogus gives no mode, not dark.
    const Case cases[] = {
        {{"--mode", "dark"}, 1, std::nullopt},
        {{"--mode", "light"}, 0, std::nullopt},
        {{"--mode", "hc"}, 2, std::nullopt},
        {{"--mode", "Dark"}, std::nullopt, std::nullopt},
        {{"--mode"}, std::nullopt, std::nullopt},
        {{"--lang", "en"}, std::nullopt, true},
        {{"--lang", "vi"}, std::nullopt, false},
        {{"--lang", "EN"}, std::nullopt, std::nullopt},
        {{"--mode", "hc", "--lang", "vi"}, 2, false},
        {{"--mode", "dark", "--mode", "bogus"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto o = parse(c.args);
        EXPECT_EQ(theme_mode_option(o), c.mode) << ::testing::PrintToString(c.args);
        EXPECT_EQ(english_option(o), c.english) << ::testing::PrintToString(c.args);
    }
}

TEST(StartOptions, Dimensions)
{
    struct Case { const char* text; U value; };
    // The range is that of an unsigned 32-bit number, so 4294967295 passes and one more is refused
    // instead of wrapping to 0. One leading plus is allowed, but spaces are not. The long run of
    // zeros is refused although its value, 800, would fit.
    const Case cases[] = {
        {"800", 800u},   {"+800", 800u}, {"0", 0u},         {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},    {"-5", std::nullopt}, {"1e3", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {" 800", std::nullopt}, {"00000000000800", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_dimension(c.text), c.value) << c.text;
    auto o = parse({"--width", "+800", "--height", "600"});
    EXPECT_EQ(o.width, U(800));
    EXPECT_EQ(o.height, U(600));
    auto w = parse({"--width", "800"});
    EXPECT_EQ(w.width, U(800));
    EXPECT_EQ(w.height, std::nullopt);
    EXPECT_EQ(parse({"--width"}).width, std::nullopt);
}

TEST(StartOptions, FlagsScaleAndDump)
{
    std::vector<std::string> scales;
    // The last --scale has no word after it and must not reach the callback, so only 1.5 is
    // recorded.
    auto o = parse({"--about", "--fps", "--layout-probe", "--scale", "1.5", "--ui-dump", "--out.json",
                    "--help", "--version", "--scale"},
                   &scales);
    EXPECT_TRUE(o.about);
    EXPECT_TRUE(o.fps);
    EXPECT_TRUE(o.layout_probe);
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.version);
    EXPECT_EQ(o.ui_dump_path, S("--out.json"));
    EXPECT_EQ(scales, std::vector<std::string>{"1.5"});
    // 1.5 and --out.json were used up as values, so neither may turn up again as the document
    // path.
    EXPECT_FALSE(o.path);
    auto none = parse({});
    EXPECT_FALSE(none.about || none.fps || none.layout_probe || none.help || none.version);
    EXPECT_EQ(parse({"--ui-dump"}).ui_dump_path, std::nullopt);
}

TEST(StartOptions, ScaleThatWouldBreakTheWindowIsNotPassedOn)
{
    // A factor that is not a finite number in the usable range would leave the
    // UI toolkit unable to draw the window; such a value is ignored.
    struct Case { const char* value; bool passed; };
    // Both ends of the range, 0.25 and 10, are accepted. The whole text has to be a number, so
    // "1.5x" and " 1.5" fail even though a lenient parser would read 1.5 from them.
    const Case cases[] = {
        {"1.5", true}, {"2", true}, {"0.75", true}, {"1", true}, {"+1.25", true}, {"10", true}, {"0.25", true},
        {"-1", false}, {"0", false}, {"nan", false}, {"NaN", false}, {"inf", false}, {"-inf", false},
        {"1e9", false}, {"0.01", false}, {"abc", false}, {"", false}, {"1.5x", false}, {" 1.5", false},
        {"10.5", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> scales;
        parse({"--scale", c.value}, &scales);
        // An accepted value is handed on as the text that was typed, not as a reformatted number:
        // "+1.25" keeps its plus.
        if (c.passed)
            EXPECT_EQ(scales, std::vector<std::string>{c.value}) << c.value;
        else
            EXPECT_TRUE(scales.empty()) << c.value;
    }
}

TEST(StartOptions, QuotedArgList)
{
    EXPECT_EQ(quoted_arg_list(std::vector<std::string>{}), "[]");
    // Quotes and backslashes inside an argument are escaped, so the end of each argument stays
    // clear in the list.
    EXPECT_EQ(quoted_arg_list(std::vector<std::string>{"/bin/quillmere", "a \"b\"", "c\\d"}),
              R"(["/bin/quillmere", "a \"b\"", "c\\d"])");
}

TEST(StartOptions, HelpListsEveryOptionAndSwitch)
{
    const std::string help = help_text("quillmere");
    // Only the presence of each name is checked, so the help wording can change freely, but an
    // option or environment variable dropped from it fails here.
    for (const char* word : {"--pdf", "--mode", "--lang", "--about", "--fps", "--width", "--height", "--scale",
                             "--ui-dump", "--layout-probe", "--help", "--version", "QM_STDERR_DIRECT",
                             "QM_SETTINGS", "QM_MEM_LOG", "QM_SLOW_RENDER", "QM_FIX_COMMAND_DIR",
                             "QM_TEST_QUIT_MS", "QM_TEST_OPEN_PDF", "QM_TEST_EXPORT_MP4", "QM_TEST_UI_CPU_TIME", "QM_RESIZE_MS",
                             "QM_THUMB_MEMORY_MB", "QM_SKIA_PARTIAL_RENDERING", "QM_VK_ADAPTER_NAME",
                             "QSG_RHI_BACKEND", "QSG_RENDER_LOOP"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    EXPECT_EQ(version_text(), "Quillmere 0.1.1\n");
}
