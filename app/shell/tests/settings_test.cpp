/*
 * Checks how the theme mode and language are kept in a small JSON file. Reading gives the raw
 * string or nothing, and separate functions turn that into a theme number or an English flag, so
 * bad input ends in a default and not an error. Writing changes one key, keeps the other members
 * and replaces the file's text, which the tests compare byte for byte. Each test that touches the
 * disk uses its own temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qm/platform/config.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/shell/settings.hpp"
#include "temp_dir.hpp"

using namespace qm::shell;
using qm::shell::testing::TempDir;
using qm::fixtures::slurp;
using S = std::optional<std::string>;

namespace {
void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
} // namespace

TEST(Settings, ReadTable)
{
    struct Case { const char* text; S mode; S lang; int theme; bool english; };
    // The raw strings and their meaning are checked apart. A stored " vi " comes back with its
    // spaces but still means Vietnamese, while "VI" falls back to English because case counts. A
    // value that is not a string, such as 5 or null, reads as absent, and so does everything in
    // text that is not one complete JSON object.
    const Case cases[] = {
        {"{\"mode\":\"dark\",\"lang\":\"en\"}\n", "dark", "en", 1, true},
        {"{\"lang\":\"vi\",\"mode\":\"hc\"}\n", "hc", "vi", 2, false},
        {"{ \"mode\": \"dark\" }", "dark", std::nullopt, 1, true},  // real JSON: spaces are fine
        {"{\"lang\":\" vi \"}", std::nullopt, " vi ", 0, false},
        {"{\"lang\":\"VI\"}", std::nullopt, "VI", 0, true},
        {"{\"mode\":\"hclight\"}", "hclight", std::nullopt, 0, true},
        {"{\"mode\":5,\"lang\":null}", std::nullopt, std::nullopt, 0, true},
        {"{\"mode\":\"\"}", "", std::nullopt, 0, true},
        {"{}", std::nullopt, std::nullopt, 0, true},
        {"", std::nullopt, std::nullopt, 0, true},
        {"not json {\"mode\":\"dark\"", std::nullopt, std::nullopt, 0, true},
        {"[\"mode\",\"dark\"]", std::nullopt, std::nullopt, 0, true},
        {"{\"mode\":\"dark\"", std::nullopt, std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto path = dir / "settings.json";
        write(path, c.text);
        EXPECT_EQ(settings_get(path, "mode"), c.mode) << c.text;
        EXPECT_EQ(settings_get(path, "lang"), c.lang) << c.text;
        EXPECT_EQ(saved_theme_mode(settings_get(path, "mode")), c.theme) << c.text;
        EXPECT_EQ(is_english_language(settings_get(path, "lang")), c.english) << c.text;
    }
}

TEST(Settings, MissingFileGivesLightAndEnglish)
{
    TempDir dir;
    auto path = dir / "settings.json";
    EXPECT_EQ(settings_get(path, "mode"), std::nullopt);
    EXPECT_EQ(saved_theme_mode(settings_get(path, "mode")), 0);
    EXPECT_TRUE(is_english_language(settings_get(path, "lang")));
    // Writing to a path that has no file yet creates it, holding just the key that was set.
    settings_set(path, "mode", theme_mode_name(1));
    EXPECT_EQ(slurp(path), "{\"mode\":\"dark\"}\n");
}

TEST(Settings, WriteTable)
{
    struct Case { const char* before; const char* key; const char* value; const char* after; };
    // Output order is fixed: mode, then lang, then the remaining members in the order they had.
    // That is why setting mode on a file that starts with zoom moves mode to the front. A key
    // other than "mode" is stored as lang, as the "anything" row shows.
    const Case cases[] = {
        {"{\"mode\":\"dark\"}", "lang", "en", "{\"mode\":\"dark\",\"lang\":\"en\"}\n"},
        {"{\"lang\":\"vi\",\"mode\":\"hc\"}", "lang", "en", "{\"mode\":\"hc\",\"lang\":\"en\"}\n"},
        {"{\"lang\":\"vi\"}", "mode", "light", "{\"mode\":\"light\",\"lang\":\"vi\"}\n"},
        {"{\"lang\":\"vi\"}", "anything", "en", "{\"lang\":\"en\"}\n"},
        {"{\"zoom\":2,\"lang\":\"vi\",\"recent\":[\"a\",\"b\"]}", "mode", "dark",
         "{\"mode\":\"dark\",\"lang\":\"vi\",\"zoom\":2,\"recent\":[\"a\",\"b\"]}\n"},
        {"{\"mode\":\"dark\"}", "mode", "a\"b", "{\"mode\":\"a\\\"b\"}\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto path = dir / "settings.json";
        write(path, c.before);
        settings_set(path, c.key, c.value);
        EXPECT_EQ(slurp(path), c.after) << c.before;
    }
}

TEST(Settings, RoundTrip)
{
    TempDir dir;
    auto path = dir / "s.json";
    // All six pairs go through the same file, so each write also has to replace the values left by
    // the pair before it.
    for (int mode : {0, 1, 2}) {
        for (const char* lang : {"en", "vi"}) {
            settings_set(path, "mode", theme_mode_name(mode));
            settings_set(path, "lang", lang);
            EXPECT_EQ(saved_theme_mode(settings_get(path, "mode")), mode);
            EXPECT_EQ(is_english_language(settings_get(path, "lang")), std::string(lang) == "en");
        }
    }
}

TEST(Settings, CorruptFileIsKeptAside)
{
    TempDir dir;
    auto path = dir / "settings.json";
    write(path, "{\"mode\":\"dark\", oops");
    // The broken text cannot be merged, so its mode is not carried over. The new file holds only
    // lang, and the old bytes stay readable under the added .bad suffix.
    settings_set(path, "lang", "vi");
    EXPECT_EQ(slurp(path), "{\"lang\":\"vi\"}\n");
    EXPECT_EQ(slurp(dir / "settings.json.bad"), "{\"mode\":\"dark\", oops");
}

TEST(Settings, TooDeepIsNotRead)
{
    TempDir dir;
    auto path = dir / "settings.json";
    // This is well-formed JSON, with 200 arrays inside each other. The nesting alone makes the
    // whole file count as unreadable, including the mode that stands before it.
    write(path, "{\"mode\":\"dark\",\"x\":" + std::string(200, '[') + std::string(200, ']') + "}");
    EXPECT_EQ(settings_get(path, "mode"), std::nullopt);
}

TEST(Settings, CreatesMissingFoldersAndLeavesNoTemporaries)
{
    TempDir dir;
    auto path = dir / "a" / "b" / "settings.json";
    settings_set(path, "mode", "hc");
    EXPECT_EQ(slurp(path), "{\"mode\":\"hc\"}\n");
    size_t files = 0;
    // One entry means the settings file is alone in its folder, with no helper file left from the
    // write.
    for (auto& e : std::filesystem::directory_iterator(dir / "a" / "b")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(Settings, EmptyPathReadsAndWritesNothing)
{
    // An empty path turns saving off: the write reports success although nothing is stored, so
    // callers need no special case.
    EXPECT_TRUE(settings_set({}, "mode", "dark"));
    EXPECT_EQ(settings_get({}, "mode"), std::nullopt);
}

TEST(Settings, AFailedWriteGivesItsReasonAndKeepsTheFile)
{
    TempDir dir;
    // A folder where the file should be cannot be replaced by a file.
    auto path = dir / "settings.json";
    // The inner folder also serves as a witness: if it is still there afterwards, the failed write
    // did not clear the path to make room.
    std::filesystem::create_directories(path / "inside");
    const auto result = settings_set(path, "mode", "dark");
    // Stops the test if the write succeeded, since the error text below exists only for a failure.
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
}

TEST(Settings, PathRules)
{
    TempDir dir;
    using qm::platform::Config;
    EXPECT_EQ(settings_path(Config::from_map({{"QM_SETTINGS", "/x/y.json"}})), "/x/y.json");
    // An empty override is used as it is and does not fall back to the default place. Together
    // with the empty path rule this gives a run without stored settings.
    EXPECT_EQ(settings_path(Config::from_map({{"QM_SETTINGS", ""}})), "");
    // HOME and TMPDIR are set as well, to show that the data folder is chosen ahead of them.
    auto data = Config::from_map({{"XDG_DATA_HOME", (dir / "data").string()},
                                  {"HOME", dir.path().string()},
                                  {"TMPDIR", (dir / "tmp").string()}});
    EXPECT_EQ(settings_path(data), dir / "data" / "Quillmere" / "settings.json");
}
