/*
 * Checks the launch log as exact text: the format of one line, then what the append call leaves on
 * disk. The file tests work in fresh temporary folders and pass the time and process number in, so
 * the expected bytes are fixed. The failure cases look at the disk alone, because the append
 * call's result is not read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qm/shell/launch_log.hpp"
#include "qm/fixtures/read_file.hpp"
#include "temp_dir.hpp"

using namespace qm::shell;
using qm::shell::testing::TempDir;
using qm::fixtures::slurp;

namespace {
} // namespace

TEST(LaunchLog, LineFormat)
{
    EXPECT_EQ(launch_log_line(1700000000123, 42, "main v0.1.1 args=[]"), "1700000000123 pid=42 main v0.1.1 args=[]\n");
    // A time below zero is written as 0.
    EXPECT_EQ(launch_log_line(-5, 1, "x"), "0 pid=1 x\n");
    // A line break inside the message is kept, so one entry can span two lines.
    EXPECT_EQ(launch_log_line(7, 1, "PANIC a\nb"), "7 pid=1 PANIC a\nb\n");
}

TEST(LaunchLog, RestartsAboveTheLimit)
{
    struct Case { size_t size; bool restarted; };
    // The size before the append decides: a file of 65536 bytes is still appended to, while one of
    // 65537 starts over with the new line alone.
    for (const Case c : {Case{65537, true}, Case{65536, false}, Case{10, false}}) {
        TempDir dir;
        auto log = dir / "launch.log";
        std::ofstream(log, std::ios::binary) << std::string(c.size, 'x');
        append_launch_log(log, "thoat em", 5, 9);
        const std::string text = slurp(log);
        if (c.restarted) {
            EXPECT_EQ(text, "5 pid=9 thoat em\n") << c.size;
        } else {
            EXPECT_EQ(text.size(), c.size + std::string("5 pid=9 thoat em\n").size()) << c.size;
            EXPECT_TRUE(text.ends_with("5 pid=9 thoat em\n"));
        }
    }
}

TEST(LaunchLog, AppendsAndCreates)
{
    TempDir dir;
    auto log = dir / "launch.log";
    append_launch_log(log, "one", 1, 2);
    append_launch_log(log, "two", 3, 4);
    EXPECT_EQ(slurp(log), "1 pid=2 one\n3 pid=4 two\n");
}

TEST(LaunchLog, FailuresAreSilent)
{
    TempDir dir;
    append_launch_log(dir / "missing-folder" / "launch.log", "x", 1, 1);
    append_launch_log({}, "x", 1, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(LaunchLog, DoesNotFollowSymlinks)
{
    TempDir dir;
    std::ofstream(dir / "target") << "keep";
    std::filesystem::create_symlink(dir / "target", dir / "launch.log");
    append_launch_log(dir / "launch.log", "x", 1, 1);
    EXPECT_EQ(slurp(dir / "target"), "keep");
}
