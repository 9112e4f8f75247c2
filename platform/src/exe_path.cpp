/*
 * Finds the running program's own path through /proc/self/exe; the path is empty when the link
 * cannot be read.
 */
#include "qm/platform/exe_path.hpp"

#include <unistd.h>
#include <vector>

namespace qm::platform {

std::filesystem::path executable_path() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts without an error, so a full buffer may hold a cut path and is doubled:
        // 4096, then 8192.
        if (static_cast<size_t>(n) < buf.size()) return std::filesystem::path(std::string(buf.data(), size_t(n)));
        buf.resize(buf.size() * 2);
    }
}

std::filesystem::path executable_dir() { return executable_path().parent_path(); }

} // namespace qm::platform
