/*
 * Supplies a log sink that writes each line straight to standard error, unbuffered, continuing
 * after partial writes.
 */
#include "qm/render/log.hpp"

#include <unistd.h>

#include <cerrno>

namespace qm::render {

LogSink stderr_log_sink() {
    return [](std::string_view line) {
        const char* p = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(STDERR_FILENO, p, left);
            if (n < 0 && errno == EINTR) continue;
            // The rest of the line is dropped; logging never fails its caller.
            if (n <= 0) return;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    };
}

}  // namespace qm::render
