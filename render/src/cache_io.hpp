#pragma once
// Small file helpers of the thumbnail cache (private to the module).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::render::detail {

// Writes `bytes` to dir/temp_name (created exclusively, no symlink followed,
// 0600), then renames it onto dir/final_name. The temporary never stays behind.
enum class WriteResult { ok, name_taken, failed };
WriteResult write_then_rename(const std::filesystem::path& dir, const std::string& temp_name,
                       const std::string& final_name, std::string_view bytes);

// A regular file's whole contents (symlinks are not followed), at most max_bytes.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Creates the folder and its parents, private to this user.
bool ensure_dir(const std::filesystem::path& dir);

}  // namespace qm::render::detail
