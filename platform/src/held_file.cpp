/*
 * Keeps a regular file open so that reading can go on even after its name is removed or given to
 * another file. HeldFile::open records device, inode and a fingerprint; changed_since_open
 * compares a fresh fingerprint with that one, and reading_path picks the name while it still leads
 * to the same file, else a /proc path to the descriptor. named_for_user turns that /proc path back
 * into the name in texts meant for people.
 */
#include "qm/platform/held_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace qm::platform {
namespace {

constexpr std::size_t k_fingerprint_span = 16 * 1024;

// FNV-1a, 64-bit: enough to tell two versions of a file apart, not a defence.
void mix(std::uint64_t& h, const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// length must not exceed k_fingerprint_span, the size of buf. pread leaves the descriptor's offset
// alone, so other readers of it are not disturbed. A file cut short meanwhile ends the loop early,
// and only the bytes received are mixed in.
bool mix_range(std::uint64_t& h, int fd, std::int64_t from, std::size_t length)
{
    std::array<unsigned char, k_fingerprint_span> buf;
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, buf.data() + got, length - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    mix(h, buf.data(), got);
    return true;
}

} // namespace

std::optional<FileFingerprint> fingerprint_of(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    FileFingerprint out;
    out.size = static_cast<std::int64_t>(info.st_size);
    std::uint64_t h = 14695981039346656037ull;
    const auto head = static_cast<std::size_t>(std::min<std::int64_t>(out.size, k_fingerprint_span));
    if (!mix_range(h, fd, 0, head))
        return std::nullopt;
    if (out.size > static_cast<std::int64_t>(k_fingerprint_span)) {
        // The tail starts no earlier than the end of the head: a file of 20 KiB gives 4 KiB from
        // offset 16 KiB, one of 40 KiB gives its last 16 KiB from offset 24 KiB.
        const std::int64_t tail_from = std::max<std::int64_t>(out.size - static_cast<std::int64_t>(k_fingerprint_span),
                                                              static_cast<std::int64_t>(k_fingerprint_span));
        if (!mix_range(h, fd, tail_from, static_cast<std::size_t>(out.size - tail_from)))
            return std::nullopt;
    }
    out.digest = h;
    return out;
}

HeldFile::~HeldFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::shared_ptr<const HeldFile> HeldFile::open(const std::filesystem::path& path)
{
    // Non-blocking, so that a pipe under the name cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const auto opened_as = fingerprint_of(fd);
    if (!opened_as) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<const HeldFile>(new HeldFile(path, fd, info.st_dev, info.st_ino, *opened_as));
}

bool HeldFile::changed_since_open() const
{
    const auto now = fingerprint_of(fd_);
    // A fingerprint that cannot be taken counts as a change.
    return !now || *now != opened_as_;
}

std::filesystem::path HeldFile::read_path() const
{
    // Named by this process's id, not "self": a child process started to read
    // the document (a renderer, an encoder) opens the same file through it.
    return fmt::format("/proc/{}/fd/{}", ::getpid(), fd_);
}

std::filesystem::path HeldFile::reading_path() const
{
    struct stat now {};
    // The name may lead to a new file by now, as after a save that renames over it; device and
    // inode tell.
    if (::stat(path_.c_str(), &now) == 0 && now.st_dev == dev_ && now.st_ino == ino_)
        return path_;
    return read_path();
}

std::string HeldFile::named_for_user(std::string text) const
{
    return platform::named_for_user(std::move(text), read_path().native(), path_.native());
}

std::string named_for_user(std::string text, std::string_view read_path, std::string_view name)
{
    if (read_path.empty() || read_path == name)
        return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(read_path, from)) != std::string::npos;) {
        const std::size_t end = at + read_path.size();
        // "/proc/1/fd/1" is not a mention inside "/proc/1/fd/12".
        const bool whole = end == text.size() || text[end] < '0' || text[end] > '9';
        out.append(text, from, at - from);
        out.append(whole ? name : read_path);
        from = end;
    }
    // read_path is not empty, so from is past 0 after the first match; 0 means that nothing was
    // found.
    if (from == 0)
        return text;
    out.append(text, from);
    return out;
}

} // namespace qm::platform
