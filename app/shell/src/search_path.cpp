/*
 * Finds a program by name: path_folders splits a PATH value into folders, and find_on_path tries
 * them in order and returns the first executable file as an absolute path.
 */
#include "qm/shell/search_path.hpp"

#include <algorithm>
#include <system_error>

#include <unistd.h>

namespace qm::shell {

// A null pointer stands for an unset PATH and selects the system default, while an empty string
// gives no folders at all.
std::vector<std::filesystem::path> path_folders(const std::string* path_value)
{
    std::string dirs;
    if (path_value) {
        dirs = *path_value;
    } else {
        // What execvp searches when PATH is not set.
        const size_t n = ::confstr(_CS_PATH, nullptr, 0);
        if (n > 0) {
            dirs.resize(n);
            ::confstr(_CS_PATH, dirs.data(), n);
            // confstr counts the closing null byte in n, so it is cut off again.
            dirs.resize(n - 1);
        }
    }
    std::vector<std::filesystem::path> out;
    for (size_t from = 0; from <= dirs.size();) {
        // The last piece has no colon after it and ends with the string. Empty pieces are skipped:
        // "/bin::/usr/bin:" gives two folders.
        const size_t colon = std::min(dirs.find(':', from), dirs.size());
        if (colon > from)
            out.emplace_back(dirs.substr(from, colon - from));
        from = colon + 1;
    }
    return out;
}

std::filesystem::path find_on_path(const std::vector<std::filesystem::path>& folders, std::string_view name)
{
    for (const auto& dir : folders) {
        std::error_code ec;
        const auto candidate = dir / name;
        // Folders can carry the execute bit too, hence the test for a regular file.
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::absolute(candidate, ec);
    }
    return {};
}

} // namespace qm::shell
