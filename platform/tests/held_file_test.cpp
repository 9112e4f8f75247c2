/*
 * Checks that a HeldFile keeps giving the bytes of the file it opened, whatever happens to that
 * file's name, and that it notices when those bytes are altered in place. Most tests follow one
 * path: write a small file, open it, change the file or its name, then read through the paths the
 * object offers. The object must stay alive while those paths are in use, since they lead through
 * its open descriptor. The text tests check that such descriptor paths are turned back into the
 * name the user knows.
 */
#include "qm/platform/held_file.hpp"

#include "test_dir.hpp"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using qm::platform::HeldFile;

namespace {

void put(const fs::path& p, const std::string& bytes)
{
    // The unnamed stream is destroyed at the end of the statement, so the bytes are written out
    // before the caller's next step.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string get(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(HeldFile, ReadsTheFileAsOpenedWhateverBecameOfItsName)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}},
        {"moved away", [](const fs::path& p) { fs::rename(p, p.parent_path() / "elsewhere.pdf"); }},
        {"deleted", [](const fs::path& p) { fs::remove(p); }},
        {"another file renamed over it",
         [](const fs::path& p) {
             // The rename puts a different file under the old name, while the opened one lives on
             // without a name. Writing to p directly would instead have changed the opened file.
             put(p.parent_path() / "new.pdf", "other, shorter");
             fs::rename(p.parent_path() / "new.pdf", p);
         }},
        {"folder renamed", [](const fs::path& p) { fs::rename(p.parent_path(), p.parent_path().string() + "-moved"); }},
    };
    const fs::path root = qm::platform::testing_support::fresh_dir();
    int n = 0;
    for (const auto& c : cases) {
        // n is raised here, so it is already 1 during the first case. The reading_path check below
        // relies on that: "unchanged" must stay first in the table, as the only case whose name
        // still leads to the held file.
        const fs::path dir = root / std::to_string(n++);
        fs::create_directories(dir);
        const fs::path file = dir / "bài giảng.pdf";
        put(file, "%PDF-1.4 the pages the window shows");
        auto held = HeldFile::open(file);
        ASSERT_TRUE(held) << c.what;
        EXPECT_EQ(held->path(), file);
        c.change(file);
        EXPECT_EQ(get(held->read_path()), "%PDF-1.4 the pages the window shows") << c.what;
        EXPECT_EQ(get(held->reading_path()), "%PDF-1.4 the pages the window shows") << c.what;
        // Its own name while that still names it, so that what keys on the name keeps its key.
        EXPECT_EQ(held->reading_path() == file, n == 1) << c.what;
        // Each reader opens it afresh: two readers never share an offset.
        std::ifstream a(held->read_path(), std::ios::binary), b(held->read_path(), std::ios::binary);
        char ca = 0, cb = 0;
        // Offset 5 of "%PDF-1.4" is '1'. Reader b must still start at offset 0 and get '%', which
        // it would not if both used one offset.
        a.seekg(5);
        a.get(ca);
        b.get(cb);
        EXPECT_EQ(ca, '1') << c.what;
        EXPECT_EQ(cb, '%') << c.what;
    }
}

TEST(HeldFile, NothingIsHeldForAMissingFileAFolderOrAPipe)
{
    const fs::path dir = qm::platform::testing_support::fresh_dir();
    // Opening a pipe for reading normally waits for a writer, and none comes here, so the test
    // also shows that open returns.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    for (const fs::path& p : {dir / "none.pdf", dir, dir / "pipe.pdf"})
        EXPECT_EQ(HeldFile::open(p), nullptr) << p;
}

TEST(HeldFile, AProcessItStartsReadsItByTheSameName)
{
    const fs::path dir = qm::platform::testing_support::fresh_dir();
    const fs::path file = dir / "slides.pdf";
    put(file, "%PDF-1.4 as opened");
    auto held = HeldFile::open(file);
    ASSERT_TRUE(held);
    put(dir / "new.pdf", "another file");
    fs::rename(dir / "new.pdf", file);
    // A child has descriptors of its own: the name must not depend on whose they are.
    const fs::path copy = dir / "copy";
    // cat resolves the path in its own process, where a /proc/self/fd name would mean one of cat's
    // descriptors instead of the one held here.
    const std::string command = "cat '" + held->read_path().string() + "' > '" + copy.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(get(copy), "%PDF-1.4 as opened");
}

TEST(HeldFile, FailureTextsNameTheFileAsTheUserKnowsIt)
{
    struct Case {
        std::string text, read, name, want;
    };
    // What follows a match decides: before ':', ';', '/' or the end of the text it is replaced,
    // before another digit it is left alone. An empty read path replaces nothing.
    const Case cases[] = {
        {"/proc/7/fd/12: file is damaged", "/proc/7/fd/12", "/home/an/plan.pdf", "/home/an/plan.pdf: file is damaged"},
        {"mở /proc/7/fd/12: bad; again /proc/7/fd/12", "/proc/7/fd/12", "b.pdf", "mở b.pdf: bad; again b.pdf"},
        // Another descriptor whose number starts alike is not this file.
        {"/proc/7/fd/123: x", "/proc/7/fd/12", "b.pdf", "/proc/7/fd/123: x"},
        {"/proc/7/fd/12/: x", "/proc/7/fd/12", "b.pdf", "b.pdf/: x"},
        {"no path here", "/proc/7/fd/12", "b.pdf", "no path here"},
        {"", "/proc/7/fd/12", "b.pdf", ""},
        {"/a.pdf: x", "", "b.pdf", "/a.pdf: x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::platform::named_for_user(c.text, c.read, c.name), c.want) << c.text;

    const fs::path file = qm::platform::testing_support::fresh_dir() / "slides.pdf";
    put(file, "%PDF-1.4");
    auto held = HeldFile::open(file);
    ASSERT_TRUE(held);
    // The member form needs only the text, as it supplies its own read path and name.
    EXPECT_EQ(held->named_for_user("load pdf: " + held->read_path().string() + ": cut short"),
              "load pdf: " + file.string() + ": cut short");
}

// The window holds the file it opened: a new file renamed over the name
// leaves it as it was, but a program that writes the file itself (a
// truncation, a rewrite of the same length, an append) changes what saves,
// drafts and exports would read. A new time alone changes nothing they read.
TEST(HeldFile, KnowsWhenTheFileItselfWasWrittenSinceItOpened)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool changed;
    };
    // 9 + 100,000 + 7 bytes make 100,016, so the edits at offsets 3 and 100,013 fall near opposite
    // ends, far apart.
    const std::string body = "%PDF-1.4\n" + std::string(100'000, 'a') + "\n%%EOF\n";
    // The inner lambda copies the offset because the parameter is gone once the outer call
    // returns.
    const auto rewrite_byte_at = [](std::int64_t at) {
        return [at](const fs::path& p) {
            struct stat before {};
            ::stat(p.c_str(), &before);
            // Opening for both reading and writing does not truncate, so one byte changes and the
            // length stays.
            std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(at);
            f.put('b');
            // Closing flushes the byte first; a write after utimensat would move the time again.
            f.close();
            // The same last-write time as before, as a copy that keeps times leaves it.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        };
    };
    // The last field is the expected answer. Neither time nor length settles it: a rewrite with
    // the same bytes moves the time and counts as unchanged, while one byte altered under the old
    // time and length counts as changed.
    const Case cases[] = {
        {"untouched", [](const fs::path&) {}, false},
        {"renamed", [](const fs::path& p) { fs::rename(p, p.parent_path() / "moved.pdf"); }, false},
        {"replaced by rename",
         [](const fs::path& p) {
             put(p.parent_path() / "new.pdf", "%PDF-1.4 another");
             fs::rename(p.parent_path() / "new.pdf", p);
         },
         false},
        {"made read-only", [](const fs::path& p) { ::chmod(p.c_str(), 0400); }, false},
        // Only the time moves: nothing that a save would pack differs.
        {"touched",
         [](const fs::path& p) {
             // Sets the last-write time far into the past, so the time differs clearly from the
             // one at opening.
             const struct timespec times[2] = {{0, UTIME_NOW}, {1'000'000'000, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         false},
        {"written again in place with the same bytes",
         [&](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << body; }, false},
        {"cut to 1000 bytes in place", [](const fs::path& p) { fs::resize_file(p, 1000); }, true},
        {"rewritten in place at the same length",
         [&](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(body.size(), 'z'); },
         true},
        {"appended to", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }, true},
        {"first bytes changed, time kept", rewrite_byte_at(3), true},
        {"last bytes changed, time kept", rewrite_byte_at(static_cast<std::int64_t>(body.size()) - 3), true},
    };
    const fs::path root = qm::platform::testing_support::fresh_dir();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = root / std::to_string(n++);
        fs::create_directories(dir);
        const fs::path file = dir / "deck.pdf";
        put(file, body);
        auto held = HeldFile::open(file);
        ASSERT_TRUE(held);
        // Asked once before the change, so that a true answer afterwards can only come from the
        // change.
        EXPECT_FALSE(held->changed_since_open());
        c.change(file);
        EXPECT_EQ(held->changed_since_open(), c.changed);
    }
}
