/*
 * Pins how read_shell_switches turns named string values into typed fields. Each case builds its
 * Config from a literal map, reads it once and compares the fields, so the cases share no state.
 * Plain flags react to presence alone, while numbers, dialog replacements and the input fix test
 * also look at the value. A value that fails its rule leaves the field unset or false.
 */
#include <gtest/gtest.h>

#include "qm/platform/config.hpp"
#include "qm/shell/switches.hpp"

using namespace qm::shell;
using qm::platform::Config;

TEST(ShellSwitches, SetMeansPresentEvenWhenEmpty)
{
    auto s = read_shell_switches(Config::from_map({{"QM_STDERR_DIRECT", ""},
                                                   {"QM_MEM_LOG", "0"},
                                                   {"QM_SETTINGS", "/x/s.json"},
                                                   {"QM_FIX_COMMAND_DIR", ""},
                                                   {"QM_TEST_OPEN_PDF", ""},
                                                   {"QM_TEST_SAVE", "/x/a.pdfqm"},
                                                   {"QM_TEST_QUIT_MS", "250"}}));
    EXPECT_TRUE(s.stderr_direct);
    // The value "0" does not turn this flag off: being present is enough.
    EXPECT_TRUE(s.mem_log);
    EXPECT_FALSE(s.slow_render);
    EXPECT_EQ(s.settings, std::optional<std::string>("/x/s.json"));
    EXPECT_EQ(s.fix_command_dir, std::optional<std::string>(""));
    EXPECT_EQ(s.test_open_pdf, std::nullopt);  // dialog replacements count only when not empty
    EXPECT_EQ(s.test_save, std::optional<std::string>("/x/a.pdfqm"));
    EXPECT_EQ(s.test_quit_ms, std::optional<int64_t>(250));
    EXPECT_TRUE(read_shell_switches(Config::from_map({{"QM_TEST_UI_CPU_TIME", ""}})).test_ui_cpu_time);
}

TEST(ShellSwitches, NothingSet)
{
    auto s = read_shell_switches(Config::from_map({}));
    EXPECT_FALSE(s.stderr_direct || s.mem_log || s.slow_render || s.input_fix_test || s.test_presenter ||
                 s.test_ui_cpu_time);
    EXPECT_FALSE(s.settings || s.fix_command_dir || s.test_quit_ms || s.test_panic);
}

TEST(ShellSwitches, BadQuitDelayIsIgnored)
{
    // "1.5" is dropped whole rather than cut to 1, and the empty string does not count as 0.
    for (const char* v : {"", "x", "-1", "1.5"})
        EXPECT_EQ(read_shell_switches(Config::from_map({{"QM_TEST_QUIT_MS", v}})).test_quit_ms, std::nullopt) << v;
}

TEST(ShellSwitches, DraftPeriodOnlyForAPositiveCount)
{
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"200", 200}, {"1", 1}, {"0", std::nullopt}, {"-5", std::nullopt}, {"", std::nullopt}, {"x", std::nullopt}};
    for (const auto& [v, ms] : cases)
        EXPECT_EQ(read_shell_switches(Config::from_map({{"QM_TEST_DRAFT_MS", v}})).test_draft_ms, ms) << v;
}

TEST(ShellSwitches, InputFixTestOnlyForExactlyOne)
{
    // The whole value must be "1": a trailing space or a second digit leaves it off, and so does
    // "0", unlike the presence flags above.
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"", false}, {"0", false}, {"1 ", false}, {"11", false}, {"yes", false}};
    for (const auto& [v, on] : cases)
        EXPECT_EQ(read_shell_switches(Config::from_map({{"QM_INPUT_FIX_TEST", v}})).input_fix_test, on) << v;
}
