/*
 * Splits what a descriptor delivers into lines of bounded length. next() first searches the bytes
 * already buffered and reads more only when they hold no newline, until it can report a line, the
 * end, an error or an overlong line; bytes after a newline stay for the next call.
 */
#include "qm/platform/line_reader.hpp"

#include <cerrno>

#include <unistd.h>

namespace qm::platform {

// max_line leaves out the line ending: with 10, an unfinished line may reach 11 bytes, and 12 are
// too long.
LineReader::LineReader(int fd, std::size_t max_line) : fd_(fd), max_line_(max_line) {}

LineReader::Result LineReader::next() {
    auto cut = [](std::string line) {
        if (line.ends_with('\n')) line.pop_back();
        if (line.ends_with('\r')) line.pop_back();
        return line;
    };
    for (;;) {
        auto nl = buf_.find('\n', scanned_);
        if (nl != std::string::npos) {
            std::string line = buf_.substr(0, nl + 1);
            buf_.erase(0, nl + 1);
            scanned_ = 0;
            line = cut(std::move(line));
            if (line.size() > max_line_) return {Status::too_long, {}};
            return {Status::line, std::move(line)};
        }
        // The bytes up to here hold no newline, so the next search starts after them.
        scanned_ = buf_.size();
        // "\r" may still be followed by "\n", so one byte of slack.
        if (max_line_ != std::string::npos && buf_.size() > max_line_ + 1) return {Status::too_long, {}};
        if (eof_) {
            if (buf_.empty()) return {Status::end, {}};
            // A last line without a newline still counts as a line.
            std::string line = cut(std::move(buf_));
            buf_.clear();
            scanned_ = 0;
            if (line.size() > max_line_) return {Status::too_long, {}};
            return {Status::line, std::move(line)};
        }
        char chunk[4096];
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Status::error, {}};
        if (n == 0) eof_ = true;
        buf_.append(chunk, static_cast<std::size_t>(n > 0 ? n : 0));
    }
}

} // namespace qm::platform
