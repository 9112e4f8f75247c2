// Descriptors, pipe reads and writes, and the SIGPIPE rule.
#include "qm/platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include <unistd.h>

namespace qm::platform {

// The source gives up its descriptor before this object closes its old one, so no descriptor has
// two owners.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

// The argument must not be the descriptor already held, which would be closed and then stored.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// The setting holds for the whole process and replaces any SIGPIPE handler.
void ignore_sigpipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

// A write may take only part: if 4 of 10 bytes go, the loop goes on at offset 4 with 6 left. After
// an error, some bytes may already be out.
std::expected<void, std::string> write_all(int fd, std::span<const std::byte> bytes) {
    const std::byte* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    return write_all(fd, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// False means the input ended before the first byte, while an end part-way is an error. An empty
// span gives true without reading.
std::expected<bool, std::string> read_exact(int fd, std::span<std::byte> bytes) {
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) {
            if (got == 0) return false;
            return std::unexpected(std::string("unexpected end of input"));
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace qm::platform
