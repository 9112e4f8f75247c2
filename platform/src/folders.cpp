/*
 * Works out the program's temporary, cache, state and data folders for the current user and makes
 * sure that each is private before its path is handed out. The roots come from environment
 * settings, or from the home folder or /tmp when these give no absolute path. Each root passes
 * through ensure_private_dir, which creates the folder or checks an existing one, and a failure
 * comes back as a text in place of the path. The forms without an argument use the process-wide
 * config().
 */
#include "qm/platform/folders.hpp"

#include "qm/platform/config.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qm::platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// An absolute value of `name`, else nothing (relative XDG paths are ignored).
std::optional<fs::path> absolute_var(const Config& cfg, std::string_view name) {
    auto v = cfg.get(name);
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    return fs::path(*v);
}

// Falls back on the user database entry of the effective user. The strings of pw lie in buf, so
// the folder is copied into a path before buf goes.
std::expected<fs::path, std::string> home_dir(const Config& cfg) {
    if (auto h = absolute_var(cfg, "HOME")) return *h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return fs::path(result->pw_dir);
    return std::unexpected(std::string("home folder unknown: HOME is not set"));
}

// With var set to "/x" and leaf "quillmere" the result is "/x/quillmere"; with var unset the base
// is the home folder plus home_default. The leaf is made private, the base is left as it is.
std::expected<fs::path, std::string> xdg_root(const Config& cfg, std::string_view var,
                                              const char* home_default, const char* leaf) {
    fs::path base;
    if (auto v = absolute_var(cfg, var)) {
        base = *v;
    } else {
        auto home = home_dir(cfg);
        if (!home) return std::unexpected(home.error());
        base = *home / home_default;
    }
    fs::path dir = base / leaf;
    if (auto ok = ensure_private_dir(dir); !ok) return std::unexpected(ok.error());
    return dir;
}

} // namespace

std::expected<void, std::string> ensure_private_dir(const fs::path& dir) {
    if (dir.empty()) return std::unexpected(std::string("private folder: empty path"));
    std::error_code ec;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        fs::create_directories(dir.parent_path(), ec);
        if (ec) return std::unexpected(fmt::format("create {}: {}", dir.parent_path().string(), ec.message()));
    }
    // An existing entry is accepted here and judged below. The umask can take bits off the 0700
    // asked for, which the mode check further down puts back.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("create {}: {}", dir.string(), errno_text(errno)));

    // lstat looks at the entry itself, so a link is refused rather than followed to its target.
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0)
        return std::unexpected(fmt::format("private folder {}: {}", dir.string(), errno_text(errno)));
    if (S_ISLNK(st.st_mode))
        return std::unexpected(fmt::format("private folder {}: is a symbolic link", dir.string()));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(fmt::format("private folder {}: not a folder", dir.string()));
    if (st.st_uid != ::geteuid())
        return std::unexpected(
            fmt::format("private folder {}: owned by another user (uid {})", dir.string(), st.st_uid));

    // Only the nine permission bits count: 0755 is narrowed to 0700, and 0500 is widened to it.
    if ((st.st_mode & 0777) != 0700) {
        // Re-open without following links so the mode change hits the folder we checked.
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(fmt::format("private folder {}: {}", dir.string(), errno_text(errno)));
        struct stat fst{};
        int rc = ::fstat(fd, &fst);
        // Device and inode together name one folder, so a match shows that the opened one is the
        // one checked above.
        bool same = rc == 0 && fst.st_dev == st.st_dev && fst.st_ino == st.st_ino;
        int chmod_rc = same ? ::fchmod(fd, 0700) : -1;
        // Kept before close, which may overwrite errno.
        int err = errno;
        ::close(fd);
        if (!same) return std::unexpected(fmt::format("private folder {}: changed while checked", dir.string()));
        if (chmod_rc != 0)
            return std::unexpected(fmt::format("private folder {}: {}", dir.string(), errno_text(err)));
    }
    return {};
}

// name should be relative: joining an absolute path would drop root.
std::expected<fs::path, std::string> private_subdir(const fs::path& root, std::string_view name) {
    fs::path dir = root / std::string(name);
    if (auto ok = ensure_private_dir(dir); !ok) return std::unexpected(ok.error());
    return dir;
}

std::expected<fs::path, std::string> temp_root(const Config& cfg) {
    fs::path base = absolute_var(cfg, "TMPDIR").value_or(fs::path("/tmp"));
    // The user id keeps users of a shared /tmp apart: user 1000 gets "/tmp/quillmere-1000".
    fs::path dir = base / fmt::format("quillmere-{}", ::geteuid());
    if (auto ok = ensure_private_dir(dir); !ok) return std::unexpected(ok.error());
    return dir;
}

std::expected<fs::path, std::string> cache_root(const Config& cfg) {
    return xdg_root(cfg, "XDG_CACHE_HOME", ".cache", "quillmere");
}

std::expected<fs::path, std::string> state_root(const Config& cfg) {
    return xdg_root(cfg, "XDG_STATE_HOME", ".local/state", "quillmere");
}

std::expected<fs::path, std::string> data_root(const Config& cfg) {
    // Spelled with a capital, unlike the cache and state folders; on a case-sensitive file system
    // another spelling is another folder.
    return xdg_root(cfg, "XDG_DATA_HOME", ".local/share", "Quillmere");
}

std::expected<fs::path, std::string> temp_root() { return temp_root(config()); }
std::expected<fs::path, std::string> cache_root() { return cache_root(config()); }
std::expected<fs::path, std::string> state_root() { return state_root(config()); }
std::expected<fs::path, std::string> data_root() { return data_root(config()); }

} // namespace qm::platform
