/*
 * Pins which leftover files a start may delete from the temp folder, and which batch list file the
 * program accepts. The sweep cases go from the parts to the whole: pids read out of text, pids
 * read out of file names, the decision for one name and age, then real files in a fresh folder. A
 * fixed process check and a fixed time keep those sweeps repeatable. The batch list cases cover
 * the parsing first, then the choice of folder, where order, permissions and links matter.
 */
#include "qm/shell/temp_sweep.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace qm::shell;

namespace {

// Writes a one-byte file and sets its access and modification times to the given moment, so a test
// can make a file of a chosen age without waiting. The ASSERT leaves only this helper on failure;
// the calling test is marked failed but runs on.
void touch(const fs::path& p, std::chrono::system_clock::time_point written)
{
    std::ofstream(p) << "x";
    // utime takes whole seconds, so the fraction of a second is cut off.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
    struct utimbuf times {static_cast<time_t>(secs), static_cast<time_t>(secs)};
    ASSERT_EQ(::utime(p.c_str(), &times), 0);
}

// Lists the direct entries of one folder, hidden ones and subfolders included. A set is used
// because directory_iterator gives no fixed order.
std::set<std::string> names(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// Replaces the real process check: 4242 counts as running and all other pids, such as 4243, as
// ended, whatever runs on the machine.
bool only_4242_runs(pid_t pid) { return pid == 4242; }

} // namespace

TEST(TempSweep, PidsArePositiveDecimalsThatFit)
{
    // 2147483647 is the largest value of a signed 32-bit pid_t. One more must give no pid instead
    // of wrapping to a negative one, and signs are refused even when the number would fit.
    const std::pair<const char*, std::optional<pid_t>> cases[] = {
        {"4242", 4242}, {"1", 1},          {"0", std::nullopt},          {"00", std::nullopt},
        {"", std::nullopt}, {"-3", std::nullopt}, {"+3", std::nullopt},   {"12a", std::nullopt},
        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& [text, pid] : cases)
        EXPECT_EQ(parse_pid(text), pid) << text;
}

TEST(TempSweep, NamesCarryTheirProcess)
{
    EXPECT_EQ(merged_file_pid("quillmere_merged-4242.pdf"), 4242);
    EXPECT_EQ(merged_file_pid("quillmere_merged_add-4242-7.pdf"), 4242);  // judged by the process, not the counter
    EXPECT_EQ(merged_file_pid("quillmere_merged-0.pdf"), std::nullopt);
    EXPECT_EQ(merged_file_pid("quillmere_merged-x.pdf"), std::nullopt);
    EXPECT_EQ(merged_file_pid("other-4242.pdf"), std::nullopt);
    // Extraction names end in a pid and a counter, so the title in front may hold dashes of its
    // own: in "my-talk-1a2b3c-77-12.pdf" the counter is 12 and the pid 77.
    EXPECT_EQ(extraction_pid("talk-1a2b3c-4242-0.pdf"), 4242);
    EXPECT_EQ(extraction_pid("my-talk-1a2b3c-77-12.pdf"), 77);
    EXPECT_EQ(extraction_pid("talk-1a2b3c-4242-x.pdf"), std::nullopt);
    EXPECT_EQ(extraction_pid("talk.pdf"), std::nullopt);
}

TEST(TempSweep, WhatTheSweepDeletes)
{
    struct Case {
        const char* name;
        std::int64_t age;
        bool deleted;
    };
    // The age limit is one day, 86'400 seconds, and a file goes only when it is older: exactly
    // 86'400 stays, 86'401 goes. A merged file whose process has ended does not wait for that.
    const Case cases[] = {
        {"quillmere_merged-4243.pdf", 0, true},          // its process ended: at once
        {"quillmere_merged-4242.pdf", 0, false},         // still running: kept until old
        {"quillmere_merged-4242.pdf", 86'400, false},
        {"quillmere_merged-4242.pdf", 86'401, true},
        {"quillmere_merged_add-4242-7.pdf", 5, false},   // judged by 4242, not 7
        {"quillmere_merged_add-4243-4242.pdf", 5, true},
        {"quillmere_merged-0.pdf", 5, false},            // pid 0 is nobody: age decides
        {"quillmere_merged-0.pdf", 86'401, true},
        {"quillmere_merged-4243.pdfqm.autosave", 5, false},  // a draft by its end: age only
        {"x.pdfqm.autosave", 86'400, false},
        {"x.pdfqm.autosave", 86'401, true},
        {"x.pdfqm.autosave", -1, false},                 // written in the future
        {"notes.txt", 1'000'000, false},                 // not ours
        {"x.pdfqm", 1'000'000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sweep_deletes(c.name, c.age, only_4242_runs), c.deleted) << c.name << " " << c.age;
}

TEST(TempSweep, SweepsTheTopLevelAndEndedExtractions)
{
    qm::shell::testing::TempDir dir;
    const fs::path top = dir.path();
    const auto now = std::chrono::system_clock::now();
    // 25 hours are 90'000 seconds, past the limit of 86'400.
    const auto old = now - std::chrono::hours(25);
    touch(top / "quillmere_merged-4243.pdf", now);
    touch(top / "quillmere_merged-4242.pdf", now);
    touch(top / "old.pdfqm.autosave", old);
    touch(top / "new.pdfqm.autosave", now);
    touch(top / "future.pdfqm.autosave", now + std::chrono::hours(48));
    touch(top / "mine.txt", old);
    fs::create_directories(top / "sub");
    touch(top / "sub" / "deep.pdfqm.autosave", old);  // subfolders are never entered
    fs::create_directories(top / "quillmere-slides");
    touch(top / "quillmere-slides" / "talk-abc-4243-0.pdf", now);
    touch(top / "quillmere-slides" / "talk-abc-4242-1.pdf", now);

    // The sweep gets the same `now` the files were stamped with, so the time the test itself takes
    // cannot change an age. Of the top-level files, quillmere_merged-4243.pdf goes because its
    // process ended and old.pdfqm.autosave because of its age.
    sweep_temp_folder(top, SweepOptions{now, only_4242_runs});
    EXPECT_EQ(names(top), (std::set<std::string>{"quillmere_merged-4242.pdf", "new.pdfqm.autosave",
                                                 "future.pdfqm.autosave", "mine.txt", "sub", "quillmere-slides"}));
    EXPECT_TRUE(fs::exists(top / "sub" / "deep.pdfqm.autosave"));
    EXPECT_EQ(names(top / "quillmere-slides"), std::set<std::string>{"talk-abc-4242-1.pdf"});

    // The sweep spared this file because 4242 counts as running. The exit path goes by the pid it
    // is given, so it removes the file all the same.
    delete_own_extractions(top, 4242);
    EXPECT_TRUE(names(top / "quillmere-slides").empty());
}

// A window killed while it extracted a project's PDF leaves the hidden
// temporary the PDF was being written to, as large as the PDF: the next
// start removes it once its process is gone, and an exit removes its own.
TEST(TempSweep, UnfinishedExtractionsOfEndedRunsGo)
{
    // The hidden name wraps a complete extraction name, and the owner is found only if that inner
    // name is itself an extraction's. The hex part at the end must be in lower case.
    EXPECT_EQ(extraction_owner(".talk-abc-4243-0.pdf.4243-0-0123abcd.tmp"), 4243);
    EXPECT_EQ(extraction_owner("talk-abc-4243-0.pdf"), 4243);
    EXPECT_EQ(extraction_owner(".talk.pdf.4243-0-0123abcd.tmp"), std::nullopt);  // not an extraction's
    EXPECT_EQ(extraction_owner(".talk-abc-4243-0.pdf.4243-0-0123ABCD.tmp"), std::nullopt);
    EXPECT_EQ(extraction_owner("talk-abc-4243-0.pdf.tmp"), std::nullopt);

    qm::shell::testing::TempDir dir;
    const fs::path slides = dir.path() / "quillmere-slides";
    fs::create_directories(slides);
    const auto now = std::chrono::system_clock::now();
    // One temporary of an ended run, one of a running one, and two files that are not extractions.
    // The third has the temporary's form and an ended pid, yet wraps notes.txt, so it has to
    // survive both calls below.
    for (const char* name : {".bomb-abc-4243-0.pdf.4243-0-0123abcd.tmp", ".talk-abc-4242-1.pdf.4242-3-89abcdef.tmp",
                             ".notes.txt.4243-0-0123abcd.tmp", "notes.txt"})
        touch(slides / name, now);

    sweep_temp_folder(dir.path(), SweepOptions{now, only_4242_runs});
    EXPECT_EQ(names(slides), (std::set<std::string>{".talk-abc-4242-1.pdf.4242-3-89abcdef.tmp",
                                                    ".notes.txt.4243-0-0123abcd.tmp", "notes.txt"}));
    delete_own_extractions(dir.path(), 4242);
    EXPECT_EQ(names(slides), (std::set<std::string>{".notes.txt.4243-0-0123abcd.tmp", "notes.txt"}));
}

TEST(TempSweep, ALiveProcessIsSeenEvenOfAnotherUser)
{
    EXPECT_TRUE(process_alive(::getpid()));
    EXPECT_TRUE(process_alive(1));  // init: another user's, kill() gives EPERM or succeeds
    // kill() with pid 0 addresses the caller's own process group and would succeed, so 0 has to be
    // refused separately.
    EXPECT_FALSE(process_alive(0));
}

TEST(BatchList, SettingsAndEntries)
{
    // One text covers the line rules: comments and blank lines are skipped, both line endings
    // work, and spaces around a line are trimmed. Lines that are neither fps nor probe become
    // entries in their order, even the unknown "zzz".
    const auto list = parse_batch_list("# test\r\nfps=perf.txt\nprobe=3\n  pdf=out.pdf  \nzzz\n\n");
    EXPECT_EQ(list.fps, std::optional<std::string>("perf.txt"));
    // The probe count is held to a range: 3 is raised to 6 here, and 1000 below is lowered to 300.
    // Text that is no plain count gives no probe at all.
    EXPECT_EQ(list.probe, std::optional<std::uint32_t>(6));
    EXPECT_EQ(list.entries, (std::vector<std::string>{"pdf=out.pdf", "zzz"}));

    const std::pair<const char*, std::optional<std::uint32_t>> probes[] = {
        {"probe=1000", 300}, {"probe=+20", 20}, {"probe=-5", std::nullopt}, {"probe=", std::nullopt},
        {"probe=12x", std::nullopt}};
    for (const auto& [line, n] : probes)
        EXPECT_EQ(parse_batch_list(line).probe, n) << line;
    // A later fps line replaces the earlier one, and its value is trimmed.
    EXPECT_EQ(parse_batch_list("fps=a\nfps= b ").fps, std::optional<std::string>("b"));
}

TEST(BatchList, OnlyAPrivateFileBesideOrTwoAboveTheProgram)
{
    qm::shell::testing::TempDir dir;
    const fs::path top = dir.path();
    fs::create_directories(top / "a" / "b" / "bin");
    const fs::path exe = top / "a" / "b" / "bin" / "quillmere";
    // The order of the folders is their precedence: the program's own folder first, then the one
    // two levels above it.
    const auto folders = batch_list_folders(exe);
    ASSERT_EQ(folders, (std::vector<fs::path>{top / "a" / "b" / "bin", top / "a"}));

    std::vector<std::string> lines;
    const auto out = [&lines](const std::string& l) { lines.push_back(l); };
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // read that follows.
    std::ofstream(top / "a" / "b" / "autoexport.txt") << "img=never";  // the folder between: never read
    EXPECT_EQ(read_batch_list(folders, out), std::nullopt);

    std::ofstream(top / "a" / "autoexport.txt") << "pdf=above.pdf";
    auto r = read_batch_list(folders, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, top / "a" / "autoexport.txt");
    EXPECT_EQ(r->second, "pdf=above.pdf");

    std::ofstream(top / "a" / "b" / "bin" / "autoexport.txt") << "pdf=beside.pdf";
    r = read_batch_list(folders, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->second, "pdf=beside.pdf");  // beside the program wins
    EXPECT_TRUE(lines.empty());

    // Writable by the group: passed over with one line, the next folder's is read.
    ASSERT_EQ(::chmod((top / "a" / "b" / "bin" / "autoexport.txt").c_str(), 0664), 0);
    r = read_batch_list(folders, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->second, "pdf=above.pdf");
    // An ASSERT, since the next line indexes lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[autoexport] ")) << lines[0];

    // A link is not followed.
    fs::remove(top / "a" / "b" / "bin" / "autoexport.txt");
    // The link leads to the very file that the second folder offers, so the text would be the same
    // either way. Only the returned path shows that the link was passed over.
    fs::create_symlink(top / "a" / "autoexport.txt", top / "a" / "b" / "bin" / "autoexport.txt");
    lines.clear();
    r = read_batch_list(folders, out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, top / "a" / "autoexport.txt");
}
