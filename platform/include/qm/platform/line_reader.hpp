#pragma once
// Lines from a pipe or file descriptor, for the workers' line protocols.
#include <cstddef>
#include <string>

namespace qm::platform {

class LineReader {
public:
    // Lines longer than `max_line` bytes (without their ending) are refused.
    explicit LineReader(int fd, std::size_t max_line = std::string::npos);

    enum class Status { line, end, error, too_long };
    struct Result {
        Status status = Status::end;
        std::string line; // without its "\n" or "\r\n"
    };
    // The next line; a last line cut by the end of input still counts as one.
    Result next();

private:
    int fd_;
    std::size_t max_line_;
    std::string buf_;
    std::size_t scanned_ = 0;
    bool eof_ = false;
};

} // namespace qm::platform
