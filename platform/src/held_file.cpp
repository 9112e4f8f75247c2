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
    if (from == 0)
        return text;
    out.append(text, from);
    return out;
}

} // namespace qm::platform
