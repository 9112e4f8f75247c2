/*
 * Replaces files in one step: bytes go to a temporary beside the final name, and a rename then
 * puts it in place, so a reader finds the old or the new content and never a half-written file. An
 * AtomicFile is created, written, then either committed in one call or closed with sync_and_close
 * and renamed later by publish_synced; commit_unsynced takes the place of both and skips the flush
 * to disk. The descriptor, the temporary's path and the synced flag record how far it has got, and
 * discard undoes whatever is left. Temporaries of processes that died are found by the pid in
 * their names.
 */
#include "qm/platform/atomic_file.hpp"

#include <atomic>
#include <csignal>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qm::platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Each thread has its own generator, so no lock is needed. The shared counter changes with every
// call, so two threads whose generators happen to agree still get different values.
uint64_t random_bits() {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}() ^ (uint64_t(::getpid()) << 32)};
    return rng() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

// The temporary sits in the final file's own folder because rename cannot cross file systems.
fs::path temp_sibling(const fs::path& final_path) {
    static std::atomic<uint64_t> seq{0};
    std::string name = final_path.filename().string();
    // Keep the temporary's name within NAME_MAX however long the final name is.
    if (name.size() > 180) name.resize(180);
    // For "a.pdf" this gives a name like ".a.pdf.4711-3-0012abcd.tmp": pid, sequence number, then
    // eight lower-case hex digits. parse_temp_sibling takes the same layout apart, so a change
    // here must be made there too, or leftovers are no longer recognised.
    return final_path.parent_path() /
           fmt::format(".{}.{}-{}-{:08x}.tmp", name, ::getpid(), seq.fetch_add(1),
                       static_cast<uint32_t>(random_bits()));
}

std::expected<void, std::string> write_all(int fd, const char* data, size_t size, const fs::path& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(fmt::format("write {}: {}", path.string(), errno_text(errno)));
        }
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

} // namespace

// Flushing the folder makes a rename inside it survive a crash. It is a best effort: failures are
// not reported, since the file is already in place by then. An empty path, the parent of a bare
// file name, means the current folder.
void sync_folder(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

AtomicFile::AtomicFile(fs::path final_path, fs::path temp_path, int fd)
    : final_path_(std::move(final_path)), temp_path_(std::move(temp_path)), fd_(fd) {}

// Refuses devices, pipes and sockets, which a rename would replace with an ordinary file. A link
// passes because rename replaces the link itself, not its target; a directory passes because
// renaming a file onto it fails anyway.
std::expected<void, std::string> check_replaceable(const fs::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return {};  // nothing there, or the write fails on its own
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return {};
    return std::unexpected(fmt::format("write {}: not a regular file", path.string()));
}

std::expected<AtomicFile, std::string> AtomicFile::create(const fs::path& final_path, unsigned mode) {
    if (final_path.filename().empty())
        return std::unexpected(fmt::format("write {}: not a file name", final_path.string()));
    if (auto ok = check_replaceable(final_path); !ok) return std::unexpected(ok.error());
    // O_EXCL guarantees that the file is new and ours. A name already taken only costs another
    // attempt with a fresh sequence number; other errors end the search at once.
    for (int attempt = 0; attempt < 64; ++attempt) {
        fs::path temp = temp_sibling(final_path);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        if (fd >= 0) return AtomicFile(final_path, std::move(temp), fd);
        if (errno == EEXIST) continue;
        return std::unexpected(fmt::format("create {}: {}", temp.string(), errno_text(errno)));
    }
    return std::unexpected(fmt::format("create {}: no free temporary name", final_path.string()));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : final_path_(std::move(other.final_path_)), temp_path_(std::move(other.temp_path_)), fd_(other.fd_),
      synced_(other.synced_) {
    // The source must give up both descriptor and temporary name, or its destructor would close
    // and delete the file that now belongs to this value.
    other.fd_ = -1;
    other.synced_ = false;
    other.temp_path_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        // The target's own unfinished temporary is closed and removed before its fields are
        // overwritten.
        discard();
        final_path_ = std::move(other.final_path_);
        temp_path_ = std::move(other.temp_path_);
        fd_ = other.fd_;
        synced_ = other.synced_;
        other.fd_ = -1;
        other.synced_ = false;
        other.temp_path_.clear();
    }
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

std::expected<void, std::string> AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(fmt::format("write {}: file is closed", final_path_.string()));
    return write_all(fd_, bytes.data(), bytes.size(), temp_path_);
}

std::expected<void, std::string> AtomicFile::write(std::span<const std::byte> bytes) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<void, std::string> AtomicFile::sync_and_close() {
    if (fd_ < 0) return std::unexpected(fmt::format("write {}: file is closed", final_path_.string()));
    if (::fsync(fd_) != 0) {
        // The message is built before discard, whose own system calls may change errno.
        auto err = fmt::format("write {}: {}", temp_path_.string(), errno_text(errno));
        discard();
        return std::unexpected(err);
    }
    int rc = ::close(fd_);
    // Cleared before the result is looked at: the descriptor counts as gone even when close
    // reports an error, and discard must not close a number that another thread may have been
    // given since.
    fd_ = -1;
    if (rc != 0) {
        auto err = fmt::format("write {}: {}", temp_path_.string(), errno_text(errno));
        discard();
        return std::unexpected(err);
    }
    synced_ = true;
    return {};
}

// Needs a successful sync_and_close first. Errors carry only the cause, without a path, so that
// the caller can word the message; commit puts "rename <path>: " in front. After a failed check or
// rename the temporary is gone and the value cannot be published again.
std::expected<void, std::string> AtomicFile::publish_synced() {
    if (!synced_ || temp_path_.empty()) return std::unexpected(std::string("file is not synced"));
    // A special file put there while this one was written stays where it is.
    if (auto ok = check_replaceable(final_path_); !ok) {
        discard();
        return std::unexpected(std::string(error_cause(ok.error())));
    }
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        auto err = errno_text(errno);
        discard();
        return std::unexpected(err);
    }
    // The temporary's name no longer exists, so the destructor must have nothing left to unlink.
    temp_path_.clear();
    synced_ = false;
    return {};
}

// Also works after an explicit sync_and_close, in which case only the rename and the folder flush
// remain.
std::expected<void, std::string> AtomicFile::commit() {
    if (!synced_) {
        auto closed = sync_and_close();
        if (!closed) return closed;
    }
    auto published = publish_synced();
    if (!published)
        return std::unexpected(fmt::format("rename {}: {}", final_path_.string(), published.error()));
    sync_folder(final_path_.parent_path());
    return {};
}

// Other programs still see the old or the new file, but without a flush a system crash may lose
// the new content. It needs the descriptor still open, so it cannot follow sync_and_close.
std::expected<void, std::string> AtomicFile::commit_unsynced() {
    if (fd_ < 0) return std::unexpected(std::string("file is closed"));
    if (auto ok = check_replaceable(final_path_); !ok) {
        discard();
        return std::unexpected(std::string(error_cause(ok.error())));
    }
    int rc = ::close(fd_);
    fd_ = -1;
    // A failed close skips the rename, so errno belongs to whichever call failed.
    if (rc != 0 || ::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        auto err = errno_text(errno);
        discard();
        return std::unexpected(err);
    }
    temp_path_.clear();
    return {};
}

// Finds the file behind a link, so that saving there keeps the link. A dangling link gives its
// missing target; a chain still unresolved after 40 hops gives back the path as passed in.
fs::path write_target(const fs::path& path) {
    fs::path at = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // Only links owned by this user or root are followed. At another user's link the walk
        // stops and returns the link itself, which a rename then replaces.
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return at;
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec || next.empty()) return at;
        // A relative target counts from the link's folder: /a/x.pdf pointing to ../b/y.pdf becomes
        // /a/../b/y.pdf.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return path;
}

// Does not follow links, so a dangling link counts as an entry.
bool names_an_entry(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string_view error_cause(std::string_view error) {
    // The last separator is used because a path may contain one: "write /a: b/c.pdf: No space left
    // on device" gives "No space left on device". Text without a separator is returned whole.
    auto at = error.rfind(": ");
    return at == std::string_view::npos ? error : error.substr(at + 2);
}

// Can be called in any state and more than once, as each part is reset once released. After a
// successful publish it finds nothing to do.
void AtomicFile::discard() {
    synced_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

// On an early return the AtomicFile's destructor removes the temporary. A link at the path is
// replaced, not followed; write_target resolves it beforehand where that matters.
std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view bytes) {
    auto file = AtomicFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto ok = file->write(bytes); !ok) return ok;
    return file->commit();
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::span<const std::byte> bytes) {
    return write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Creation with O_EXCL lets exactly one caller win a name. The winner leaves an empty file there;
// false means that something, even a dangling link, already has the name.
std::expected<bool, std::string> claim_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) return false;
    return std::unexpected(fmt::format("create {}: {}", path.string(), errno_text(errno)));
}

// Reads from the right, because only the final name may hold extra dots and dashes:
// ".a-b.pdf.4711-3-0012abcd.tmp" yields the name "a-b.pdf" and pid 4711.
std::optional<TempSiblingName> parse_temp_sibling(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + 1 + 1 + 1 + 1 + 8 + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return std::nullopt;
    std::string_view body = name.substr(0, name.size() - suffix.size());
    // body = ".<name>.<pid>-<n>-<hex8>", and <name> may itself hold dots and dashes.
    auto dash2 = body.rfind('-');
    if (dash2 == std::string_view::npos || body.size() - dash2 - 1 != 8) return std::nullopt;
    for (char ch : body.substr(dash2 + 1))
        if (!std::isxdigit(static_cast<unsigned char>(ch)) || std::isupper(static_cast<unsigned char>(ch)))
            return std::nullopt;
    auto dash1 = body.rfind('-', dash2 - 1);
    if (dash1 == std::string_view::npos || dash1 + 1 == dash2) return std::nullopt;
    for (char ch : body.substr(dash1 + 1, dash2 - dash1 - 1))
        if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    auto dot = body.rfind('.', dash1);
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == dash1) return std::nullopt;
    int pid = 0;
    for (char ch : body.substr(dot + 1, dash1 - dot - 1)) {
        // The bound is tested before multiplying, so the value stays at or below 1,000,000,009 and
        // fits an int.
        if (!std::isdigit(static_cast<unsigned char>(ch)) || pid > 100'000'000) return std::nullopt;
        pid = pid * 10 + (ch - '0');
    }
    if (pid <= 0) return std::nullopt;
    return TempSiblingName{body.substr(1, dot - 1), pid};
}

std::optional<int> temp_sibling_owner(std::string_view name) {
    if (auto parts = parse_temp_sibling(name)) return parts->pid;
    return std::nullopt;
}

std::size_t remove_dead_temporaries(const fs::path& dir,
                                    const std::function<std::optional<long>(std::string_view)>& owner,
                                    std::chrono::seconds min_age) {
    std::size_t removed = 0;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    // Called from writer threads: a listing that fails part-way ends the tidy
    // (the next write takes the rest) and never throws.
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const auto pid = owner(entry.path().filename().string());
        // This process's own temporaries may still be in use by another thread.
        if (!pid || *pid == static_cast<long>(::getpid())) continue;
        // Signal 0 only asks whether the process exists. Any failure but ESRCH, such as EPERM for
        // another user's process, means it may be alive, and its file stays.
        if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
        // Kept apart from the listing's error, so trouble with one file skips that file and does
        // not end the loop.
        std::error_code file_ec;
        if (entry.is_symlink(file_ec) || !entry.is_regular_file(file_ec)) continue;
        const auto written = entry.last_write_time(file_ec);
        if (file_ec || now - written < min_age) continue;
        if (fs::remove(entry.path(), file_ec)) ++removed;
    }
    return removed;
}

std::size_t remove_dead_temp_siblings(const fs::path& dir, std::chrono::seconds min_age) {
    return remove_dead_temporaries(
        dir, [](std::string_view name) -> std::optional<long> { return temp_sibling_owner(name); }, min_age);
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
    // Non-blocking, so that a pipe cannot hang the open; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(fmt::format("open {}: {}", path.string(), errno_text(errno)));
    struct stat st{};
    // Checking the open descriptor, not the path, ensures that the file examined is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno;
        // The record starts zeroed and a real file's mode is never 0, which tells a failed fstat
        // from a file of the wrong type.
        bool stat_failed = st.st_mode == 0;
        ::close(fd);
        if (stat_failed) return std::unexpected(fmt::format("read {}: {}", path.string(), errno_text(err)));
        if (S_ISDIR(st.st_mode))
            return std::unexpected(fmt::format("read {}: {}", path.string(), errno_text(EISDIR)));
        return std::unexpected(fmt::format("read {}: not a regular file", path.string()));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string out;
    char buf[65536];
    // Reads until the end of the file instead of trusting the size from fstat, as the file may
    // grow or shrink meanwhile.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return std::unexpected(fmt::format("read {}: {}", path.string(), errno_text(err)));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace qm::platform
