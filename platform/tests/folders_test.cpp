/*
 * Checks where the program's private folders are placed, that they end up with mode 0700, and
 * which existing paths are refused. The root functions take their base from the Config record they
 * are given, so the tests point them into a fresh folder instead of the user's real ones. Results
 * carry either the path or an error text, and the refusals are told apart by that text.
 */
#include "qm/platform/folders.hpp"

#include "qm/platform/config.hpp"
#include "test_dir.hpp"

#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qm::platform;
using qm::platform::testing_support::fresh_dir;

namespace {
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    // lstat describes a link itself rather than its target, so a link standing in for a folder
    // would not pass with the target's mode.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}
} // namespace

TEST(Folders, RootsFollowTheRecordAndArePrivate) {
    auto dir = fresh_dir();
    auto cfg = Config::from_map({{"TMPDIR", (dir / "t").string()},
                                 {"XDG_CACHE_HOME", (dir / "c").string()},
                                 {"XDG_STATE_HOME", (dir / "s").string()},
                                 {"XDG_DATA_HOME", (dir / "d").string()},
                                 {"HOME", (dir / "home").string()}});
    struct Case { std::expected<fs::path, std::string> got; fs::path want; };
    // HOME is set as well, but each root must come from its own variable. Only the temporary root
    // has the effective user id in its name.
    for (auto& c : {Case{temp_root(cfg), dir / "t" / fmt::format("quillmere-{}", ::geteuid())},
                    Case{cache_root(cfg), dir / "c" / "quillmere"},
                    Case{state_root(cfg), dir / "s" / "quillmere"},
                    Case{data_root(cfg), dir / "d" / "Quillmere"}}) {
        ASSERT_TRUE(c.got.has_value()) << c.got.error();
        EXPECT_EQ(*c.got, c.want);
        EXPECT_TRUE(fs::is_directory(c.want));
        EXPECT_EQ(mode_of(c.want), 0700u) << c.want;
    }
}

TEST(Folders, XdgRootsDefaultUnderHomeAndIgnoreRelativeValues) {
    auto dir = fresh_dir();
    auto home = dir / "home";
    // The cache variable is set but relative, so it is ignored just like the two that are unset,
    // and all three roots land under HOME. In the checks value_or("") turns a failure into a plain
    // mismatch.
    auto cfg = Config::from_map({{"HOME", home.string()}, {"XDG_CACHE_HOME", "relative/cache"}});
    EXPECT_EQ(cache_root(cfg).value_or(""), home / ".cache/quillmere");
    EXPECT_EQ(state_root(cfg).value_or(""), home / ".local/state/quillmere");
    EXPECT_EQ(data_root(cfg).value_or(""), home / ".local/share/Quillmere");
}

TEST(Folders, RefusesASymlink) {
    auto dir = fresh_dir();
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link");
    auto r = ensure_private_dir(dir / "link");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), fmt::format("private folder {}: is a symbolic link", (dir / "link").string()));

    // The temporary root planted as a symlink by someone else is refused too.
    fs::create_directory_symlink(dir / "elsewhere", dir / fmt::format("quillmere-{}", ::geteuid()));
    // The link's target belongs to the same user, so ownership cannot be the ground for this
    // refusal: the link alone is.
    auto t = temp_root(Config::from_map({{"TMPDIR", dir.string()}}));
    ASSERT_FALSE(t.has_value());
    EXPECT_NE(t.error().find("is a symbolic link"), std::string::npos);
}

TEST(Folders, RefusesAFolderOwnedBySomeoneElse) {
    fs::path foreign;
    // For root, /usr is its own folder and would not count as foreign. Only a privileged user can
    // give a folder away, so the test makes a foreign one just in that case.
    if (::geteuid() == 0) {
        foreign = fresh_dir() / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
    } else {
        foreign = "/usr"; // owned by root
    }
    auto r = ensure_private_dir(foreign);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(fmt::format("private folder {}: owned by another user", foreign.string())),
              std::string::npos)
        << r.error();
}

TEST(Folders, RefusesAFile) {
    auto dir = fresh_dir();
    std::ofstream(dir / "file") << "x";
    auto r = ensure_private_dir(dir / "file");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), fmt::format("private folder {}: not a folder", (dir / "file").string()));
}

TEST(Folders, NarrowsOurOwnWideFolder) {
    auto dir = fresh_dir() / "wide";
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (022 would leave 0755); chmod is not, so the folder really
    // starts at 0777.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_TRUE(ensure_private_dir(dir).has_value());
    EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(Folders, PrivateSubdirIsCreatedInsideTheRoot) {
    auto dir = fresh_dir();
    auto sub = private_subdir(dir, "Quillmere_thumbs");
    ASSERT_TRUE(sub.has_value()) << sub.error();
    EXPECT_EQ(*sub, dir / "Quillmere_thumbs");
    EXPECT_EQ(mode_of(*sub), 0700u);
    EXPECT_TRUE(private_subdir(dir, "Quillmere_thumbs").has_value()); // again: already there
}
