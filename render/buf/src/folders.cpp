/*
 * Gives a running instance its own folder under the buffer root and clears away folders left by
 * instances that have ended. Whether an instance lives is told by an flock on the .lock file in
 * its folder: create_buffer_instance_dir takes it, the returned BufferInstanceDir holds it, and
 * the kernel drops it when the process ends, even by a crash. The sweep tries to take the same
 * lock without waiting and deletes the folder if it succeeds. It looks only at names that
 * is_instance_dir_name accepts, so that check and instance_dir_name must change together.
 */
#include "qm/buf/folders.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/folders.hpp"
#include "qm/platform/process.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::buf {

namespace fs = std::filesystem;

namespace {

// Making the folder and making its .lock are two steps, and another instance may sweep between
// them. A folder without a lock is therefore left alone until it is older than this.
constexpr auto k_unlocked_grace = std::chrono::seconds(15);

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// QM_BUF_ROOT names the parent only; the subfolder is appended in both cases, so the sweep never
// lists the configured folder itself.
std::expected<fs::path, std::string> buffer_root(const platform::Config& cfg) {
    if (auto v = cfg.get("QM_BUF_ROOT")) return fs::path(*v) / "Quillmere_buf";
    auto cache = platform::cache_root(cfg);
    if (!cache) return std::unexpected(cache.error());
    return *cache / "Quillmere_buf";
}

// Process 4321 at 99 ns gives "s4321-99"; the time keeps a reused process number from giving an
// old name. A clock before the epoch counts as 0, since a minus sign would make a name the sweep
// does not recognise.
std::string instance_dir_name(long pid, std::chrono::system_clock::time_point now) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return fmt::format("s{}-{}", pid, ns < 0 ? 0 : ns);
}

// "s4321-99" passes. "s4321-" and "s-99" fail because all_digits refuses an empty part, and
// "s1-2-3" fails because the second dash is not a digit.
bool is_instance_dir_name(std::string_view name) {
    if (!name.starts_with('s')) return false;
    name.remove_prefix(1);
    const auto dash = name.find('-');
    return dash != std::string_view::npos && all_digits(name.substr(0, dash)) && all_digits(name.substr(dash + 1));
}

std::string tile_folder_name(std::uint64_t signature) { return fmt::format("d{:016x}", signature); }

namespace {

// Removes `dir` when it is an instance folder nobody holds; whether it did.
bool sweep_one(const fs::path& dir, std::chrono::system_clock::time_point now) {
    if (!is_instance_dir_name(dir.filename().string())) return false;
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false; // links and files stay
    bool stale = false;
    const fs::path lock = dir / ".lock";
    // O_NOFOLLOW refuses a link in place of the lock file, and O_NONBLOCK keeps the open from
    // waiting should the name be a FIFO. Any failure to open leads to the age test below, not just
    // a missing file.
    int fd = ::open(lock.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No lock file yet: perhaps an instance still making its folder.
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        // A folder written 10 s ago stays and one written 16 s ago goes. A modification time in
        // the future counts as fresh.
        stale = written < now && now - written > k_unlocked_grace;
    } else {
        // Granted means nobody holds it; busy means a live instance does.
        stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
    }
    if (!stale) return false;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return !ec;
}

// A listing that fails part-way is read again from the start, this often at most.
constexpr int k_listing_passes = 3;

} // namespace

std::uint64_t sweep_stale_buffer_dirs(const fs::path& root, std::chrono::system_clock::time_point now) {
    // Runs on the manager's thread at its start: nothing here may throw. A
    // listing error ends the pass; the next pass skips the names already seen.
    std::uint64_t removed = 0;
    // Carries over between passes, so a folder that was examined once is neither tried nor counted
    // again.
    std::set<std::string> seen;
    for (int pass = 0; pass < k_listing_passes; ++pass) {
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        if (ec) break; // a root that cannot be listed (any more) gives what was done
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path dir = it->path();
            if (!seen.insert(dir.filename().string()).second) continue;
            if (sweep_one(dir, now)) ++removed;
        }
        if (!ec) break;
    }
    return removed;
}

// The source is left with no descriptor and no path, so its destructor neither closes the lock nor
// deletes the folder that now belongs to this object.
BufferInstanceDir::BufferInstanceDir(BufferInstanceDir&& other) noexcept
    : lock_fd_(other.lock_fd_), path_(std::move(other.path_)) {
    other.lock_fd_ = -1;
    other.path_.clear();
}

BufferInstanceDir& BufferInstanceDir::operator=(BufferInstanceDir&& other) noexcept {
    if (this != &other) {
        // The folder held so far is deleted before the other one is taken over.
        remove();
        lock_fd_ = other.lock_fd_;
        path_ = std::move(other.path_);
        other.lock_fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

BufferInstanceDir::~BufferInstanceDir() { remove(); }

// Closes the lock and deletes the folder, trying up to 20 times with a pause of retry between
// attempts. The path is emptied first, so a second call, or the destructor after an explicit call,
// does nothing.
void BufferInstanceDir::remove(std::chrono::milliseconds retry) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    if (path_.empty()) return;
    const fs::path dir = std::move(path_);
    path_.clear();
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (!ec) return;
        struct stat st{};
        // The deletion reported an error, yet the folder is gone: nothing is left to do.
        if (::lstat(dir.c_str(), &st) != 0) return;
        std::this_thread::sleep_for(retry);
    }
    (void)platform::write_all(2, fmt::format("[buf] KHÔNG xoá hết được {}\n", dir.string()));
}

std::expected<BufferInstanceDir, std::string> create_buffer_instance_dir(const fs::path& root) {
    if (auto ok = platform::ensure_private_dir(root); !ok) return std::unexpected(ok.error());
    (void)sweep_stale_buffer_dirs(root);
    // A new folder of our own, never one that exists already.
    fs::path dir;
    for (;;) {
        dir = root / instance_dir_name(::getpid(), std::chrono::system_clock::now());
        if (::mkdir(dir.c_str(), 0700) == 0) break;
        // An existing name is simply tried again, as the next turn reads a later time and so
        // builds another name.
        if (errno != EEXIST) return std::unexpected(fmt::format("create {}: {}", dir.string(), std::strerror(errno)));
    }
    const fs::path lock = dir / ".lock";
    // O_CLOEXEC matters for the lock: a child program that inherited this descriptor would keep
    // the flock held after this process ended, and the folder would never look stale.
    int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        auto err = fmt::format("create {}: {}", lock.string(), std::strerror(errno));
        std::error_code ec;
        fs::remove_all(dir, ec);
        return std::unexpected(err);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        auto err = fmt::format("lock {}: {}", lock.string(), std::strerror(errno));
        ::close(fd);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return std::unexpected(err);
    }
    BufferInstanceDir out;
    // From here the object owns both the descriptor and the folder; dropping it deletes the
    // folder.
    out.lock_fd_ = fd;
    out.path_ = dir;
    return out;
}

} // namespace qm::buf
