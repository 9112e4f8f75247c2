#pragma once
// The program's private per-user folders. Each root is created mode 0700 and
// checked with lstat (a real directory owned by us) before it is returned.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::platform {

class Config;

// $TMPDIR/quillmere-$UID (TMPDIR defaults to /tmp).
std::expected<std::filesystem::path, std::string> temp_root();
// $XDG_CACHE_HOME/quillmere (default ~/.cache/quillmere).
std::expected<std::filesystem::path, std::string> cache_root();
// $XDG_STATE_HOME/quillmere (default ~/.local/state/quillmere); survives a reboot.
std::expected<std::filesystem::path, std::string> state_root();
// $XDG_DATA_HOME/Quillmere (default ~/.local/share/Quillmere): the user's application-data folder.
std::expected<std::filesystem::path, std::string> data_root();

// The same, from an explicit record (the functions above use config()).
std::expected<std::filesystem::path, std::string> temp_root(const Config& cfg);
std::expected<std::filesystem::path, std::string> cache_root(const Config& cfg);
std::expected<std::filesystem::path, std::string> state_root(const Config& cfg);
std::expected<std::filesystem::path, std::string> data_root(const Config& cfg);

// Creates `dir` (and missing parents) with mode 0700, then checks with lstat that
// it is a directory, not a symlink, and owned by this user; a folder of ours with
// a wider mode is narrowed to 0700. Anything else is an error naming the folder.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

// ensure_private_dir(root / name), returning that path.
std::expected<std::filesystem::path, std::string> private_subdir(const std::filesystem::path& root,
                                                                 std::string_view name);

} // namespace qm::platform
