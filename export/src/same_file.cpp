/*
 * Tells whether two paths lead to one file, by resolved folder and name or by asking the file
 * system.
 */
#include "qm/export/same_file.hpp"

#include <system_error>

namespace qm::exporter {

namespace fs = std::filesystem;

fs::path comparable_path(const fs::path& path) {
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    // Only the folder is resolved, as the file itself may not exist yet.
    fs::path canonical = fs::canonical(parent, ec);
    return (ec ? parent : canonical) / path.filename();
}

bool names_same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return comparable_path(a) == comparable_path(b) || fs::equivalent(a, b, ec);
}

} // namespace qm::exporter
