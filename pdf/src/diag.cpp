/*
 * Sends the text to standard error, continuing after partial or interrupted writes and giving up
 * silently on any other error.
 */
#include "diag.hpp"

#include <cerrno>
#include <unistd.h>

namespace qm::pdf::detail {

void write_diag(std::string_view line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace qm::pdf::detail
