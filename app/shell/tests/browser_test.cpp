// The browser opener: found on the path like execvp finds a program, given the
// address as its one argument, and every way it can fail told by its cause.
#include "qm/shell/browser.hpp"
#include "qm/shell/search_path.hpp"

#include "temp_dir.hpp"

#include <qm/fixtures/read_file.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using qm::shell::open_in_browser;
using qm::shell::path_folders;

namespace {

// An opener script in `dir` with the given body, made executable unless told not to.
fs::path write_opener(const fs::path& dir, const std::string& body, mode_t mode = 0755)
{
    fs::create_directories(dir);
    const fs::path p = dir / "xdg-open";
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), mode);
    return p;
}

} // namespace

TEST(Browser, PathFolders)
{
    const std::string value = "/usr/local/bin::/usr/bin:";
    EXPECT_EQ(path_folders(&value), (std::vector<fs::path>{"/usr/local/bin", "/usr/bin"}));
    const std::string empty;
    EXPECT_TRUE(path_folders(&empty).empty());
    // Unset: the system's default search path, as execvp uses it.
    const auto fallback = path_folders(nullptr);
    EXPECT_NE(std::find(fallback.begin(), fallback.end(), fs::path("/bin")), fallback.end());
}

// The address reaches the opener as exactly one argument, whatever it holds:
// no shell ever reads it.
TEST(Browser, TheAddressIsTheOpenersOneArgument)
{
    qm::shell::testing::TempDir tmp;
    const fs::path record = tmp.path() / "args.txt";
    write_opener(tmp.path() / "bin", "printf '%s\\n' \"$#\" \"$1\" > '" + record.string() + "'");
    const std::string url = "https://example.test/a b;$(touch " + (tmp.path() / "pwned").string() + ")'\"&x=1";
    ASSERT_TRUE(open_in_browser(url, {tmp.path() / "nothing-here", tmp.path() / "bin"}));
    EXPECT_EQ(qm::fixtures::slurp(record), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "pwned"));
}

TEST(Browser, AFailureSaysWhy)
{
    qm::shell::testing::TempDir tmp;
    const fs::path failing = write_opener(tmp.path() / "failing", "exit 4");
    const fs::path killed = write_opener(tmp.path() / "killed", "kill -9 $$");
    const fs::path good = write_opener(tmp.path() / "good", "exit 0");
    write_opener(tmp.path() / "not-executable", "exit 0", 0644);
    fs::create_directories(tmp.path() / "folder" / "xdg-open");
    const fs::path bad_interpreter = tmp.path() / "bad-interpreter" / "xdg-open";
    fs::create_directories(bad_interpreter.parent_path());
    std::ofstream(bad_interpreter) << "#!" << (tmp.path() / "no-such-shell").string() << "\n";
    ::chmod(bad_interpreter.c_str(), 0755);

    struct Case {
        const char* name;
        std::vector<fs::path> folders;
        std::string cause;  // empty: opened
    };
    const Case cases[] = {
        {"no opener anywhere", {}, "xdg-open: No such file or directory"},
        {"only one that cannot run", {tmp.path() / "not-executable"}, "xdg-open: No such file or directory"},
        {"only a folder of that name", {tmp.path() / "folder"}, "xdg-open: No such file or directory"},
        {"an opener that cannot start", {bad_interpreter.parent_path()}, "xdg-open: No such file or directory"},
        {"an opener that fails", {failing.parent_path()}, failing.string() + " exited with status 4"},
        {"an opener that is killed", {killed.parent_path()}, killed.string() + " was ended by signal 9 (Killed)"},
        {"the first one found is used", {failing.parent_path(), good.parent_path()},
         failing.string() + " exited with status 4"},
        {"skipping what cannot run", {tmp.path() / "not-executable", tmp.path() / "folder", good.parent_path()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = open_in_browser("https://example.test/", c.folders);
        if (c.cause.empty()) {
            EXPECT_TRUE(opened) << opened.error();
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), c.cause);
        }
    }
}
