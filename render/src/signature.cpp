/*
 * Derives a 64-bit signature for a document from its size, its modification time and at most 64
 * KiB from each end, so a large file is not read whole. Each step folds more bytes into one
 * running hash. A step that fails returns the hash so far instead of an error, so the caller
 * cannot tell a partial signature from a full one.
 */
#include "qm/render/signature.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <vector>

namespace qm::render {

namespace {

// Takes the low byte first, so the result does not depend on the machine's byte order; `bytes` may
// be at most 8.
std::uint64_t hash_le(std::uint64_t h, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        h ^= static_cast<std::uint8_t>(value >> (8 * i));
        h *= kFnvPrime;
    }
    return h;
}

// One read may return less than asked, hence the loop; a file that ends early counts as a failure.
bool read_exactly(int fd, std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::read(fd, out + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::uint64_t fnv1a(std::uint64_t h, std::span<const std::uint8_t> bytes) {
    for (auto b : bytes) {
        h ^= b;
        h *= kFnvPrime;
    }
    return h;
}

DocumentSignature document_signature(const std::filesystem::path& path) {
    std::uint64_t h = kFnvOffsetBasis;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        h = hash_le(h, static_cast<std::uint64_t>(st.st_size), 8);
        if (st.st_mtim.tv_sec >= 0) {
            h = hash_le(h, static_cast<std::uint64_t>(st.st_mtim.tv_sec), 8);
            // The sub-second part at 100 ns resolution, as file times carry it.
            h = hash_le(h, static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 100 * 100), 4);
        }
    }
    // Non-blocking and regular files only: a FIFO or a device must not hold the caller.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return h;
    struct stat open_st {};
    if (::fstat(file.fd, &open_st) != 0 || !S_ISREG(open_st.st_mode)) return h;
    const auto size = static_cast<std::uint64_t>(open_st.st_size);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, 65536));
    if (n == 0) return h;
    std::vector<std::uint8_t> buf(n);
    if (!read_exactly(file.fd, buf.data(), n)) return h;
    h = fnv1a(h, buf);
    // Below 128 KiB the two parts overlap: with 100000 bytes the second starts at 34464, and with
    // 65536 or fewer the whole file is hashed twice.
    if (::lseek(file.fd, static_cast<off_t>(size - n), SEEK_SET) < 0) return h;
    if (!read_exactly(file.fd, buf.data(), n)) return h;
    return fnv1a(h, buf);
}

std::string signature_hex(DocumentSignature sig) { return fmt::format("{:016x}", sig); }

// The order of the inputs matters, and no inputs give the plain offset basis.
std::uint64_t merge_signature(std::span<const DocumentSignature> inputs) {
    std::uint64_t h = kFnvOffsetBasis;
    for (DocumentSignature sig : inputs) h = (h ^ sig) * kFnvPrime;
    return h;
}

}  // namespace qm::render
