/*
 * Moves whole files in and out of the thumbnail cache. A write goes to a temporary name first and
 * takes its final name only when every byte is out, so a reader of the final name meets the old
 * file or the new one. A read accepts a file only if its size stays what fstat reported from start
 * to end.
 */
#include "cache_io.hpp"

#include "qm/platform/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qm::render::detail {

namespace {

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

WriteResult write_then_rename(const std::filesystem::path& dir, const std::string& temp_name,
                              const std::string& final_name, std::string_view bytes) {
    const auto temp = dir / temp_name;
    // O_EXCL also fails with EEXIST on a symlink; name_taken leaves whatever holds the name
    // untouched.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? WriteResult::name_taken : WriteResult::failed;
    const bool written = write_all(fd, bytes);
    // Closed even after a failed write, and checked because close can report a late write error.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), (dir / final_name).c_str()) != 0) {
        ::unlink(temp.c_str());
        return WriteResult::failed;
    }
    return WriteResult::ok;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    // Non-blocking, so that a FIFO in its place cannot hold the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    // The size is checked before the buffer is allocated, so max_bytes also bounds the memory
    // used.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= max_bytes) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        bool ok = true;
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero here means that the file shrank after fstat.
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // A file that grew meanwhile is not what fstat described.
        char extra;
        if (ok && ::read(fd, &extra, 1) == 0) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

bool ensure_dir(const std::filesystem::path& dir) { return platform::ensure_private_dir(dir).has_value(); }

}  // namespace qm::render::detail
