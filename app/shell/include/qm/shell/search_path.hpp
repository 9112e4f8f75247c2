#pragma once
// Finding a program on the search path: spawn_process runs only a program
// named by its absolute path, never searching itself.
#include <filesystem>
#include <string>
#include <vector>

namespace qm::shell {

// The folders of a PATH value in order, empty entries left out; no value at
// all gives the system's default search path.
std::vector<std::filesystem::path> path_folders(const std::string* path_value);

} // namespace qm::shell
