/*
 * Claims a file as an exclusive lock and holds it through an open descriptor. claim_lock creates
 * the file if needed, tries flock once without waiting and hands back a movable owner; a lock held
 * elsewhere is reported as k_lock_busy, other failures with the system's text. The file itself
 * stays on disk after release.
 */
#include "qm/platform/document_lock.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qm::platform {

DocumentLock::DocumentLock(DocumentLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

DocumentLock& DocumentLock::operator=(DocumentLock&& other) noexcept
{
    if (this != &other) {
        // Gives up the lock held so far before taking over the other one.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

DocumentLock::~DocumentLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing drops the flock
}

std::expected<DocumentLock, std::string> claim_lock(const std::filesystem::path& file)
{
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);  // a failure shows in open below
    // O_CLOEXEC keeps the lock from living on in a program started through exec; O_NOFOLLOW
    // refuses a symbolic link as the last part of the path.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(fmt::format("lock {}: {} (os error {})", file.string(), std::strerror(errno), errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            return std::unexpected(std::string(k_lock_busy));
        return std::unexpected(fmt::format("lock {}: {} (os error {})", file.string(), std::strerror(e), e));
    }
    DocumentLock lock;
    lock.fd_ = fd;
    lock.path_ = file;
    return lock;
}

} // namespace qm::platform
