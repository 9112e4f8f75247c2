// The UI dump and performance mode of the built program.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/temp_dir.hpp>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::slurp;

TEST(UiDumpProcess, DarkVietnameseMatchesTheGoldenFile)
{
    qm::fixtures::TempDir dir("ui-dump");
    const fs::path out = dir.path() / "ui.json";
    // The settings path holds a backslash, a quote, the control byte 0x01 and a tab. The literal
    // is split after \x01 because the d that follows is a hex digit and would otherwise be read as
    // part of the escape.
    DriverHarness h(QM_QUILLMERE_EXE, {"--ui-dump", out.string(), "--mode", "dark", "--lang", "vi"},
                    {{"QM_SETTINGS", "/nonexistent/a\\b\"c\x01" "d\te/settings.json"}});
    const auto end = h.wait_exit();
    EXPECT_EQ(end.code, 0) << h.stderr_text();
    // Whole texts are compared, so a change of key order or spacing in the dump fails here as much
    // as a changed value.
    EXPECT_EQ(slurp(out), slurp(fs::path(QM_GOLDEN_DIR) / "ui_dump_dark_vi.json"));
    EXPECT_EQ(h.stderr_text().find("[mark] truoc show"), std::string::npos);  // no window shown
}

TEST(UiDumpProcess, UnwritablePathSaysWhyAndFails)
{
    DriverHarness h(QM_QUILLMERE_EXE, {"--ui-dump", "/nonexistent/dir/ui.json"});
    const auto end = h.wait_exit();
    EXPECT_EQ(end.code, 1);
    // The closing newline is part of the match, so the system's reason has to end the line.
    EXPECT_NE(h.stderr_text().find("[app] --ui-dump /nonexistent/dir/ui.json: No such file or directory\n"),
              std::string::npos)
        << h.stderr_text();
}

TEST(PerfProcess, FpsAndMemoryLines)
{
    DriverHarness h(QM_QUILLMERE_EXE, {"--fps"}, {{"QM_MEM_LOG", ""}});
    // Both lines are awaited before the close, since the program prints nothing once it has ended.
    // Only the prefixes are matched because the figures differ between runs.
    EXPECT_TRUE(h.wait_for_stderr("[fps@")) << h.stderr_text();
    EXPECT_TRUE(h.wait_for_stderr("[mem@")) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0);
}
