#include "qm/fixtures/listing_fault.hpp"
#include "qm/buf/folders.hpp"
#include "qm/platform/config.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;
using qm::fixtures::ListingFault;
using qm::fixtures::listing_failures;
using std::chrono::seconds;
using SysClock = std::chrono::system_clock;

namespace {

// A folder last written at `when`.
void stamp(const fs::path& p, SysClock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec t[2];
    t[0].tv_sec = t[1].tv_sec = ns / 1'000'000'000;
    t[0].tv_nsec = t[1].tv_nsec = ns % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// An instance folder left by a run that ended: its ".lock" is present, unheld.
fs::path crashed_instance(const fs::path& root, const std::string& name) {
    fs::create_directories(root / name / "d0123456789abcdef");
    write_bytes(root / name / "d0123456789abcdef" / "p00000_1.tw", std::string("x"));
    write_bytes(root / name / ".lock", std::string());
    return root / name;
}

// Holds ".lock" of a folder as a running instance would (an open file
// description of its own, so even this process is refused a second lock).
struct Holder {
    int fd = -1;
    explicit Holder(const fs::path& dir) {
        fd = ::open((dir / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~Holder() { ::close(fd); }
};

} // namespace

TEST(BufferFolders, Names) {
    EXPECT_EQ(instance_dir_name(4242, SysClock::time_point(std::chrono::nanoseconds(1'700'000'000'123'456'789))),
              "s4242-1700000000123456789");
    EXPECT_EQ(tile_folder_name(0x1234abcdull), "d000000001234abcd");
    for (const char* name : {"s1-2", "s4242-1700000000123456789"}) EXPECT_TRUE(is_instance_dir_name(name)) << name;
    for (const char* name : {"src", "snap", "s1", "s-2", "s1-", "s1-2x", "S1-2", "d1-2", "s1-2-3", "s+1-2", ""})
        EXPECT_FALSE(is_instance_dir_name(name)) << name;
}

TEST(BufferFolders, RootFromTheRecord) {
    auto root = buffer_root(platform::Config::from_map({{"QM_BUF_ROOT", "/some/where"}}));
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, fs::path("/some/where/Quillmere_buf"));
    auto dir = fresh_dir();
    auto cached = buffer_root(platform::Config::from_map({{"XDG_CACHE_HOME", dir.string()}}));
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, dir / "quillmere" / "Quillmere_buf");
}

TEST(BufferFolders, TheSweepRemovesOnlyFoldersNobodyHolds) {
    auto root = fresh_dir() / "Quillmere_buf";
    fs::create_directories(root);
    const auto now = SysClock::now();
    auto crashed = crashed_instance(root, "s11-100");
    auto live = crashed_instance(root, "s12-100");
    Holder holder(live);
    fs::create_directories(root / "s13-100");
    stamp(root / "s13-100", now - seconds(10)); // no lock yet, young: may be being made
    fs::create_directories(root / "s14-100");
    stamp(root / "s14-100", now - seconds(20)); // no lock, old: left by a crash
    fs::create_directories(root / "s15-100");
    stamp(root / "s15-100", now + seconds(60)); // stamped in the future
    // Foreign names, files and links are never touched.
    auto outside = crashed_instance(root.parent_path(), "s16-100");
    fs::create_directory_symlink(outside, root / "s17-100");
    for (const char* name : {"src", "snap", "d0000000000000001"}) crashed_instance(root, name);
    write_bytes(root / "s18-100", std::string("a file"));

    EXPECT_EQ(sweep_stale_buffer_dirs(root, now), 2u);
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_FALSE(fs::exists(root / "s14-100"));
    for (const char* name : {"s12-100", "s13-100", "s15-100", "src", "snap", "d0000000000000001", "s18-100"})
        EXPECT_TRUE(fs::exists(root / name)) << name;
    EXPECT_TRUE(fs::is_symlink(root / "s17-100"));
    EXPECT_TRUE(fs::exists(outside / ".lock"));
    EXPECT_TRUE(fs::exists(live / "d0123456789abcdef" / "p00000_1.tw"));
    // The held folder survives every sweep; once let go it goes.
    EXPECT_EQ(sweep_stale_buffer_dirs(root, now), 0u);
    ::close(holder.fd);
    holder.fd = -1;
    EXPECT_EQ(sweep_stale_buffer_dirs(root, now), 1u);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(sweep_stale_buffer_dirs(root / "missing", now), 0u);
}

TEST(BufferFolders, AListingThatFailsPartWayIsReadAgainAndTheSweepGoesOn) {
    struct Case {
        const char* what;
        int entries;  // read before each failing listing fails ("." and ".." count)
        int times;    // listings that fail
    };
    const Case cases[] = {
        {"fails once after its first entries", 4, 1},
        {"fails twice, each time after one entry", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = fresh_dir() / "Quillmere_buf";
        fs::create_directories(root);
        for (int i = 1; i <= 6; ++i) crashed_instance(root, fmt::format("s2{}-100", i));
        auto live = crashed_instance(root, "s30-100");
        Holder holder(live);
        crashed_instance(root, "snap");
        {
            ListingFault fault(root, c.entries, c.times);
            EXPECT_EQ(sweep_stale_buffer_dirs(root), 6u);
            EXPECT_EQ(listing_failures(), c.times);
        }
        for (int i = 1; i <= 6; ++i) EXPECT_FALSE(fs::exists(root / fmt::format("s2{}-100", i))) << i;
        EXPECT_TRUE(fs::exists(live / "d0123456789abcdef" / "p00000_1.tw"));
        EXPECT_TRUE(fs::exists(root / "snap" / ".lock"));
    }
    // A listing that fails every time: the sweep ends with what it could do,
    // never touching what it must keep.
    auto root = fresh_dir() / "Quillmere_buf";
    fs::create_directories(root);
    for (int i = 1; i <= 6; ++i) crashed_instance(root, fmt::format("s4{}-100", i));
    auto live = crashed_instance(root, "s50-100");
    Holder holder(live);
    std::uint64_t removed = 0;
    {
        ListingFault fault(root, 3, 1000);
        removed = sweep_stale_buffer_dirs(root);
        EXPECT_GE(listing_failures(), 1);
    }
    EXPECT_LE(removed, 6u);
    EXPECT_TRUE(fs::exists(live / ".lock"));
    // The next sweep, listing plainly, takes the rest.
    EXPECT_EQ(removed + sweep_stale_buffer_dirs(root), 6u);
}

TEST(BufferFolders, AnInstanceHoldsItsFolderUntilRemoved) {
    auto base = fresh_dir();
    auto root = base / "not" / "yet" / "Quillmere_buf";
    crashed_instance(base, "s1-1"); // beside the root, not in it
    auto first = create_buffer_instance_dir(root);
    ASSERT_TRUE(first) << first.error();
    auto second = create_buffer_instance_dir(root);
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(first->path(), second->path());
    EXPECT_TRUE(is_instance_dir_name(first->path().filename().string()));
    EXPECT_EQ(first->path().filename().string().rfind(fmt::format("s{}-", ::getpid()), 0), 0u);
    struct stat st{};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((first->path() / ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another taker is refused the lock (as `flock -n` would be).
    int fd = ::open((first->path() / ".lock").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(fd);
    // A third instance's sweep leaves both running ones alone.
    EXPECT_EQ(sweep_stale_buffer_dirs(root), 0u);
    const auto path = first->path();
    write_bytes(path / "x.tw", std::string("tiles"));
    first->remove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(second->path()));
    EXPECT_TRUE(fs::exists(base / "s1-1"));
    const auto second_path = second->path();
    second = BufferInstanceDir{};
    EXPECT_FALSE(fs::exists(second_path));
}

TEST(BufferFolders, ARootThatCannotBeMadeIsAnError) {
    auto base = fresh_dir();
    write_bytes(base / "file", std::string("x"));
    auto r = create_buffer_instance_dir(base / "file" / "Quillmere_buf");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
    // A root that is a link is refused too.
    fs::create_directories(base / "real");
    fs::create_directory_symlink(base / "real", base / "link");
    auto linked = create_buffer_instance_dir(base / "link");
    ASSERT_FALSE(linked);
    EXPECT_NE(linked.error().find("symbolic link"), std::string::npos) << linked.error();
}
