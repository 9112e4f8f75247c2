/*
 * Tests atomic file writing, claiming, reading and the tidying of leftover temporaries against a
 * real file system. Each test works in a directory from fresh_dir, and many count its entries to
 * show that no temporary stayed behind. Failures are provoked with real obstacles such as
 * non-empty folders, missing folders, FIFOs and links, and the error texts compared are the
 * system's own. Some cases run only as root, because other users may not make device nodes or give
 * files away.
 */
#include "qm/platform/atomic_file.hpp"

#include "test_dir.hpp"
#include "qm/fixtures/listing_fault.hpp"

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qm::platform;
using qm::platform::testing_support::fresh_dir;

namespace {
// Counts direct children only, but hidden ones too, so a forgotten dot-named temporary shows up in
// the number.
size_t entries(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
} // namespace

TEST(AtomicFile, WriteFileReplacesContentWithPrivateMode) {
    auto dir = fresh_dir();
    auto target = dir / "out.bin";
    std::ofstream(target) << "old";
    ASSERT_TRUE(write_file_atomic(target, std::string_view("new content")).has_value());
    EXPECT_EQ(read_file(target).value_or(""), "new content");
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The old file was made by ofstream with the umask's mode, commonly 0644, so 0600 shows that
    // the replacement does not inherit the old permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(dir), 1u); // no temporary left behind

    std::array<std::byte, 3> bytes{std::byte{0}, std::byte{0xff}, std::byte{7}};
    ASSERT_TRUE(write_file_atomic(target, std::span<const std::byte>(bytes)).has_value());
    // The explicit length is needed because the text begins with a zero byte; without it the
    // expected string would be empty.
    EXPECT_EQ(read_file(target).value_or(""), std::string("\0\xff\x07", 3));
}

TEST(AtomicFile, TemporaryIsAHiddenSiblingUntilCommit) {
    auto dir = fresh_dir();
    auto target = dir / "doc.pdfqm";
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->temp_path().parent_path(), dir);
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // name varies and is left open.
    EXPECT_EQ(file->temp_path().filename().string().rfind(".doc.pdfqm.", 0), 0u);
    EXPECT_GE(file->fd(), 0);
    ASSERT_TRUE(file->write(std::string_view("abc")).has_value());
    EXPECT_FALSE(fs::exists(target));
    // Taken before the commit, so the later check does not depend on what temp_path() gives once
    // the file is published.
    auto temp = file->temp_path();
    ASSERT_TRUE(file->commit().has_value());
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(read_file(target).value_or(""), "abc");
}

TEST(AtomicFile, UncommittedTemporaryIsRemovedAndTargetKept) {
    auto dir = fresh_dir();
    auto target = dir / "keep.txt";
    std::ofstream(target) << "precious";
    {
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write(std::string_view("half")).has_value());
        // The target and the temporary. Leaving the scope without a commit must bring this back to
        // one.
        EXPECT_EQ(entries(dir), 2u);
    }
    EXPECT_EQ(entries(dir), 1u);
    EXPECT_EQ(read_file(target).value_or(""), "precious");
}

TEST(AtomicFile, FailedRenameRemovesTemporaryAndReportsIt) {
    auto dir = fresh_dir();
    auto target = dir / "a-folder";
    fs::create_directories(target / "inside"); // a non-empty folder cannot be replaced by a file
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file.has_value());
    auto r = file->commit();
    ASSERT_FALSE(r.has_value());
    // Only the prefix is compared here; the system's reason follows it.
    EXPECT_EQ(r.error().rfind(fmt::format("rename {}: ", target.string()), 0), 0u) << r.error();
    // Only the folder itself is counted, as its content lies one level down. The AtomicFile is
    // still alive, so the failed commit removed the temporary, not the destructor.
    EXPECT_EQ(entries(dir), 1u);
}

// The write must not create missing parent folders; it fails with the system's reason.
TEST(AtomicFile, MissingFolderIsAnError) {
    auto dir = fresh_dir();
    auto r = write_file_atomic(dir / "nope" / "x.txt", std::string_view("x"));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("No such file or directory"), std::string::npos) << r.error();
}

// Eight threads race for one name and exactly one may be told true. Errors are not counted as
// wins, so a claim that failed for everyone would also break the count.
TEST(AtomicFile, ClaimIsExclusiveBetweenClaimers) {
    auto dir = fresh_dir();
    auto path = dir / "job.claim";
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            auto r = claim_file(path);
            if (r && *r) ++winners;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    // Losing is a normal result, not an error: the comparison holds only for an expected that has
    // a value and whose value is false.
    EXPECT_EQ(claim_file(path), false);
}

TEST(AtomicFile, ClaimDoesNotFollowASymlink) {
    auto dir = fresh_dir();
    fs::create_symlink(dir / "target-not-there", dir / "link");
    auto r = claim_file(dir / "link");
    EXPECT_EQ(r, false); // the name exists (as a link): someone else holds it
    // Had the claim followed the link, it would have created this file.
    EXPECT_FALSE(fs::exists(dir / "target-not-there"));
}

TEST(AtomicFile, ReadMissingFileNamesThePath) {
    auto dir = fresh_dir();
    auto r = read_file(dir / "none");
    ASSERT_FALSE(r.has_value());
    // The whole text is fixed here: the operation, the path, then the system's reason.
    EXPECT_EQ(r.error(), fmt::format("open {}: No such file or directory", (dir / "none").string()));
}

// A pipe nobody writes to would block for ever, /dev/zero never ends.
TEST(AtomicFile, ReadRefusesPipesAndDevices) {
    auto dir = fresh_dir();
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // so the open for reading does not wait
    ASSERT_GE(writer, 0);
    for (const fs::path& p : {fifo, fs::path("/dev/zero")}) {
        auto r = read_file(p);
        ASSERT_FALSE(r.has_value()) << p;
        EXPECT_EQ(r.error(), fmt::format("read {}: not a regular file", p.string()));
    }
    ::close(writer);
}

TEST(AtomicFile, TemporaryNamesCarryTheirOwner) {
    auto dir = fresh_dir();
    auto file = AtomicFile::create(dir / "thumb-1.2.webp");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(temp_sibling_owner(file->temp_path().filename().string()), ::getpid());
    struct Case { const char* name; std::optional<int> pid; };
    // The accepted form is a dot, the target's name, a dot, then pid, number and eight lowercase
    // hex digits joined by dashes, and .tmp. The refused rows each break one point: no leading
    // dot, capitals in the hex, seven digits, a pid that is no number, pid 0, no .tmp, no target
    // name, and an empty text.
    for (auto c : {Case{".a.pdf.123-0-0badf00d.tmp", 123}, Case{".x-y.9-17-deadbeef.tmp", 9},
                   Case{"a.pdf.123-0-0badf00d.tmp", std::nullopt}, Case{".a.pdf.123-0-0BADF00D.tmp", std::nullopt},
                   Case{".a.pdf.123-0-0badf00.tmp", std::nullopt}, Case{".a.pdf.x1-0-0badf00d.tmp", std::nullopt},
                   Case{".a.pdf.0-0-0badf00d.tmp", std::nullopt}, Case{".a.pdf.123-0-0badf00d", std::nullopt},
                   Case{".123-0-0badf00d.tmp", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(temp_sibling_owner(c.name), c.pid) << c.name;
    }
    // And the name of the file it is written for, dots and dashes included.
    const std::string temp_name = file->temp_path().filename().string();
    const auto parts = parse_temp_sibling(temp_name);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->final_name, "thumb-1.2.webp");
    EXPECT_EQ(parts->pid, ::getpid());
    // A dash in the target's name must not be taken for one of the separators: this name splits
    // into x-y and pid 9.
    EXPECT_EQ(parse_temp_sibling(".x-y.9-17-deadbeef.tmp")->final_name, "x-y");
    EXPECT_FALSE(parse_temp_sibling(".a.pdf.123-0-0BADF00D.tmp"));
}

// Only temporaries of a process that is gone, and old enough, are removed.
TEST(AtomicFile, DeadWritersOldTemporariesAreRemoved) {
    auto dir = fresh_dir();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit keeps the child from running the test program's exit handlers or flushing its copied
    // output buffers.
    if (child == 0) ::_exit(0);
    // Reaping matters: until then the child is a zombie and its pid still counts as existing.
    // Linux hands out pids in rising order, so a quick reuse is unlikely.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a pid that no longer runs
    const auto name = [](int pid, const char* target) { return fmt::format(".{}.{}-0-0badf00d.tmp", target, pid); };
    // Each of the others differs from the removable file in one respect: too fresh, owned by the
    // running pid 1, owned by this process, a folder, or not named like a temporary.
    const fs::path gone = dir / name(child, "deck.pdf"), gone_fresh = dir / name(child, "loop.mp4"),
                   running = dir / name(1, "Slide 01.png"), own = dir / name(::getpid(), "a.png"),
                   folder = dir / name(child, "b.png"), other = dir / "notes.tmp";
    for (const auto& p : {gone, gone_fresh, running, own, other}) std::ofstream(p) << "left";
    fs::create_directory(folder);
    // gone_fresh is left out on purpose, so it keeps its current time and only its age protects
    // it.
    for (const auto& p : {gone, running, own, folder, other})
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(2));

    EXPECT_EQ(remove_dead_temp_siblings(dir), 1u);
    EXPECT_FALSE(fs::exists(gone));
    for (const auto& p : {gone_fresh, running, own, folder, other}) EXPECT_TRUE(fs::exists(p)) << p;
    // A folder that does not exist is nothing to tidy, not an error.
    EXPECT_EQ(remove_dead_temp_siblings(dir / "missing"), 0u);
}

// A listing that breaks part-way (a failing disk) ends the tidy without an
// exception out of the writer thread that runs it; the next one takes the rest.
TEST(AtomicFile, ATidyWhoseListingFailsEndsQuietly) {
    auto dir = fresh_dir();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    std::vector<fs::path> left;
    for (int i = 0; i < 6; ++i) {
        left.push_back(dir / fmt::format(".deck{}.pdf.{}-0-0badf00d.tmp", i, child));
        std::ofstream(left.back()) << "left";
        // Aged like the removable file in the test above, so nothing but the broken listing can
        // keep these files.
        fs::last_write_time(left.back(), fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    std::size_t first = 0;
    {
        qm::fixtures::ListingFault fault(dir, 4);
        first = remove_dead_temp_siblings(dir);
        // Proves that the fault really struck; without this check the test could pass on an
        // undisturbed listing.
        EXPECT_EQ(qm::fixtures::listing_failures(), 1);
    }
    // How many went before the failure is left open, since the order of a directory listing is not
    // defined. At least one must remain for the second run.
    EXPECT_LT(first, left.size());
    // The fault's scope has ended, so this run sees a working listing and must remove exactly what
    // the first one left.
    EXPECT_EQ(first + remove_dead_temp_siblings(dir), left.size());
    for (const auto& p : left) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST(AtomicFile, SyncedTemporaryWaitsClosedUntilPublished) {
    auto dir = fresh_dir();
    auto target = dir / "Slide 01.png";
    // Asks for an ordinary shared mode in place of the private 0600 seen with write_file_atomic;
    // the umask still applies, as the end of the test checks.
    auto file = AtomicFile::create(target, 0666);
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_TRUE(file->write(std::string_view("png")).has_value());
    ASSERT_TRUE(file->sync_and_close().has_value());
    // The descriptor is gone but the temporary stays, so many finished files can wait without each
    // holding a descriptor open.
    EXPECT_EQ(file->fd(), -1);
    EXPECT_TRUE(fs::exists(file->temp_path()));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(file->publish_synced().has_value());
    EXPECT_EQ(read_file(target).value_or(""), "png");
    EXPECT_EQ(entries(dir), 1u);
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The umask can be read only by setting it, so it is put back at once. With a umask of 022 the
    // expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(AtomicFile, FailedPublishRemovesTheTemporaryAndGivesTheCause) {
    auto dir = fresh_dir();
    auto target = dir / "busy";
    fs::create_directories(target / "inside");
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->sync_and_close().has_value());
    // Kept beforehand, because the failed publish is expected to remove the file behind this path.
    auto temp = file->temp_path();
    auto published = file->publish_synced();
    ASSERT_FALSE(published.has_value());
    // The bare reason, without the "rename <path>: " that commit() puts before it; callers that
    // add their own context rely on this.
    EXPECT_EQ(published.error(), "Is a directory");
    EXPECT_FALSE(fs::exists(temp));
}

TEST(AtomicFile, UnsyncedCommitPublishesOrRemovesItsTemporary) {
    auto dir = fresh_dir();
    auto target = dir / "p00001_1.tw";
    {
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write(std::string_view("tiles")).has_value());
        // Publishes in one step, with no sync_and_close() before it.
        ASSERT_TRUE(file->commit_unsynced().has_value());
    }
    EXPECT_EQ(read_file(target).value_or(""), "tiles");
    EXPECT_EQ(entries(dir), 1u);

    // A folder in the way: the cause alone, and no temporary left.
    auto blocked = dir / "a-folder";
    fs::create_directories(blocked / "inside");
    auto file = AtomicFile::create(blocked);
    ASSERT_TRUE(file.has_value());
    auto r = file->commit_unsynced();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Is a directory");
    // The published p00001_1.tw and the blocking folder; a third entry would be a leftover
    // temporary.
    EXPECT_EQ(entries(dir), 2u);
}

TEST(AtomicFile, ErrorCauseIsTheSystemText) {
    auto r = AtomicFile::create(fresh_dir() / "nope" / "x.tw");
    ASSERT_FALSE(r.has_value());
    // create() reports more than the reason, and error_cause() cuts that down to the system's
    // text.
    EXPECT_EQ(error_cause(r.error()), "No such file or directory");
    // The path itself contains a colon and a space, so the cut has to be at the last such pair;
    // cutting at the first would give "b/c: No space left on device".
    EXPECT_EQ(error_cause("write /a: b/c: No space left on device"), "No space left on device");
    // Without a separator the whole text is the cause.
    EXPECT_EQ(error_cause("plain"), "plain");
}

TEST(AtomicFile, WriteTargetFollowsOwnLinksOnly) {
    auto dir = fresh_dir();
    fs::create_directories(dir / "work");
    std::ofstream(dir / "work" / "plan.pdfqm") << "x";
    fs::create_symlink(dir / "work" / "plan.pdfqm", dir / "absolute");
    // A relative link counts from the folder that holds it, not from the working directory of the
    // test.
    fs::create_symlink("work/plan.pdfqm", dir / "relative");
    // Two links in a row: chain leads to relative, which leads to the plan.
    fs::create_symlink("relative", dir / "chain");
    fs::create_symlink(dir / "work" / "new.pdfqm", dir / "dangling");
    // Names itself. Following it must end, and the given path comes back unchanged.
    fs::create_symlink("loop", dir / "loop");
    struct Row {
        fs::path given;
        fs::path target;
    };
    const Row rows[] = {
        {dir / "work" / "plan.pdfqm", dir / "work" / "plan.pdfqm"},
        {dir / "absolute", dir / "work" / "plan.pdfqm"},
        {dir / "relative", dir / "work" / "plan.pdfqm"},
        {dir / "chain", dir / "work" / "plan.pdfqm"},
        {dir / "dangling", dir / "work" / "new.pdfqm"},  // the link names a file still to be made
        {dir / "loop", dir / "loop"},
        {dir / "missing", dir / "missing"},
    };
    // Both sides are normalised, so a result that differs only in dot parts or doubled slashes
    // still counts as equal.
    for (const auto& r : rows)
        EXPECT_EQ(write_target(r.given).lexically_normal(), r.target.lexically_normal()) << r.given;

    // Through a link the file it names gets the bytes and the link stays a link.
    ASSERT_TRUE(write_file_atomic(write_target(dir / "chain"), std::string_view("saved")).has_value());
    EXPECT_TRUE(fs::is_symlink(dir / "chain"));
    EXPECT_EQ(read_file(dir / "work" / "plan.pdfqm").value_or(""), "saved");
    EXPECT_EQ(entries(dir / "work"), 1u);

    // Only root may give a link to another user, so the check is left out for everyone else.
    if (::geteuid() == 0) {
        // A link planted by another user is not followed.
        fs::create_symlink(dir / "work" / "plan.pdfqm", dir / "planted");
        // lchown changes the link itself; chown would follow it and change the owner of
        // plan.pdfqm. The id only has to differ from the running user's.
        ASSERT_EQ(::lchown((dir / "planted").c_str(), 4242, 4242), 0);
        // The link's own path comes back, so a write would replace the link and leave the plan
        // behind it alone.
        EXPECT_EQ(write_target(dir / "planted"), dir / "planted");
    }
}

namespace {

// A node of each kind a plain file must not be renamed over; a device only
// where this user may make one (root), the one /dev/full is.
struct SpecialNode {
    // Labels the trace output and also names the folder the node is put in.
    const char* what;
    // One of the S_IF constants, compared directly with what type_of() returns.
    mode_t type;
};
// Any user may make a FIFO or a socket node, but a device node needs root, so an ordinary run
// covers two kinds and a root run three.
std::vector<SpecialNode> special_nodes() {
    std::vector<SpecialNode> out{{"fifo", S_IFIFO}, {"socket", S_IFSOCK}};
    if (::geteuid() == 0) out.push_back({"character device", S_IFCHR});
    return out;
}

// On false, errno still holds the reason, which the calling test prints.
bool make_node(const fs::path& path, mode_t type) {
    if (type == S_IFIFO) return ::mkfifo(path.c_str(), 0600) == 0;
    if (type == S_IFCHR) return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    // A socket node: mknod makes one without anything listening on it.
    return ::mknod(path.c_str(), S_IFSOCK | 0600, 0) == 0;
}

// lstat does not follow links, so a link put in the node's place would be noticed. A missing path
// gives 0, which equals none of the node types.
mode_t type_of(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

TEST(AtomicFile, ASpecialFileInTheTargetsPlaceIsRefusedAndStays) {
    for (const auto& node : special_nodes()) {
        SCOPED_TRACE(node.what);
        auto dir = fresh_dir() / node.what;
        fs::create_directories(dir);
        const auto target = dir / "out.pdf";
        ASSERT_TRUE(make_node(target, node.type)) << std::strerror(errno);

        // The refusal comes at creation, before the caller has spent any work on the content.
        auto file = AtomicFile::create(target);
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error(), "write " + target.string() + ": not a regular file");
        auto whole = write_file_atomic(target, std::string_view("bytes"));
        ASSERT_FALSE(whole.has_value());
        EXPECT_EQ(whole.error(), "write " + target.string() + ": not a regular file");
        // A plain rename would have replaced the node without an error, so its type is checked as
        // well as the message.
        EXPECT_EQ(type_of(target), node.type);
        EXPECT_EQ(entries(dir), 1u);  // no temporary was made

        // Reached through one's own link, the node is what the write would replace.
        const auto link = dir / "link.pdf";
        fs::create_symlink(target, link);
        EXPECT_FALSE(AtomicFile::create(write_target(link)).has_value());
        EXPECT_EQ(type_of(target), node.type);
    }
}

TEST(AtomicFile, ASpecialFilePutInTheTargetsPlaceWhileWritingStays) {
    using Finish = std::function<std::expected<void, std::string>(AtomicFile&)>;
    // The ways to finish a write, run through one body so that each must make the same check. They
    // are held as std::function because every lambda has a type of its own.
    const std::pair<const char*, Finish> finishes[] = {
        {"commit", [](AtomicFile& f) { return f.commit(); }},
        {"commit unsynced", [](AtomicFile& f) { return f.commit_unsynced(); }},
        {"publish synced",
         [](AtomicFile& f) -> std::expected<void, std::string> {
             // A failed sync is returned as it is; its text would not name the special file, so
             // the test would show it.
             if (auto ok = f.sync_and_close(); !ok) return ok;
             return f.publish_synced();
         }},
    };
    for (const auto& [what, finish] : finishes) {
        SCOPED_TRACE(what);
        auto dir = fresh_dir() / what;
        fs::create_directories(dir);
        const auto target = dir / "video.mp4";
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file.has_value()) << file.error();
        ASSERT_TRUE(file->write(std::string_view("frames")).has_value());
        // The target was free when create() looked, so only a second check at the finish can catch
        // this FIFO.
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        auto done = finish(*file);
        ASSERT_FALSE(done.has_value());
        // Searched for rather than compared whole, so the ways to finish may differ in what they
        // put before the reason.
        EXPECT_NE(done.error().find("not a regular file"), std::string::npos) << done.error();
        EXPECT_EQ(type_of(target), mode_t{S_IFIFO});
        // The AtomicFile still exists here, so the failed finish itself removed the temporary.
        EXPECT_EQ(entries(dir), 1u);  // the temporary went
    }
}

TEST(AtomicFile, WhatMayBeReplaced) {
    auto dir = fresh_dir();
    std::ofstream(dir / "file") << "x";
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A folder passes this check although a file cannot take its place; the rename refuses it
    // later, as the tests with a blocking folder show. A dangling link passes as well, since its
    // missing target is no special file.
    const std::pair<const char*, bool> rows[] = {
        {"missing", true}, {"file", true}, {"folder", true}, {"dangling", true}, {"fifo", false},
    };
    for (const auto& [name, ok] : rows) EXPECT_EQ(check_replaceable(dir / name).has_value(), ok) << name;
}
