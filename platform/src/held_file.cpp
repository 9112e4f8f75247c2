#include "qm/platform/held_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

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
    return std::shared_ptr<const HeldFile>(new HeldFile(path, fd, info.st_dev, info.st_ino));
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
    if (::stat(path_.c_str(), &now) == 0 && now.st_dev == dev_ && now.st_ino == ino_)
        return path_;
    return read_path();
}

} // namespace qm::platform
