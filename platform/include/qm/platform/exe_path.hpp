#pragma once
#include <filesystem>

namespace qm::platform {

// The running executable (readlink /proc/self/exe); empty when it cannot be read.
std::filesystem::path executable_path();
// Its folder.
std::filesystem::path executable_dir();

} // namespace qm::platform
