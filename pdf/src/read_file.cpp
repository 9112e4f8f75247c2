/*
 * Reads files through plain descriptors in two ways: read_whole_file returns the full contents or
 * an error text, and read_fd_block serves the engine's requests for single ranges of a file that
 * stays open.
 */
#include "read_file.hpp"

#include "qm/pdf/handles.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::pdf::detail {

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking, so that a pipe given as the file cannot hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may change errno.
    int e = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(e)));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(std::strerror(EISDIR)));
  }
  // A pipe may never end and a device like /dev/zero never does.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::vector<std::uint8_t> bytes;
  // A hint only: the loop reads to end of file, whatever size was reported.
  bytes.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(e)));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace qm::pdf::detail

namespace qm::pdf {

// Returns 1 only when the full range was read. pread takes its own offset, so the descriptor's
// position does not matter. The int behind fd_ptr must outlive the callback's use.
int read_fd_block(void* fd_ptr, unsigned long position, unsigned char* buf, unsigned long size) {
  const int fd = *static_cast<int*>(fd_ptr);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buf + done, size - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file before size bytes counts as failure.
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  return 1;
}

}  // namespace qm::pdf
