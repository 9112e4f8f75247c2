#pragma once
// Finding a program on the search path: spawn_process runs only a program
// named by its absolute path, never searching itself.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell {

// The folders of a PATH value in order, empty entries left out; no value at
// all gives the system's default search path.
std::vector<std::filesystem::path> path_folders(const std::string* path_value);
// The first `name` in `folders` that is a regular file this process may run,
// made absolute; empty when none.
std::filesystem::path find_on_path(const std::vector<std::filesystem::path>& folders, std::string_view name);

} // namespace qm::shell
