#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::pdf::detail {

// The whole file in memory, or the operating system's error text.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace qm::pdf::detail
