#pragma once
// The launch log: one line per milestone, kept across runs, restarted when it
// grows above 64 KiB.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::shell {

inline constexpr uint64_t launch_log_limit = 65536;

// "<data root>/launch.log", else "<temp root>/launch.log"; empty when neither exists.
std::filesystem::path launch_log_path();

// "{unix_ms} pid={pid} {message}\n"
std::string launch_log_line(int64_t unix_ms, long pid, std::string_view message);

// Appends one line to `path`, deleting a file larger than the limit first.
// Failures are silent.
void append_launch_log(const std::filesystem::path& path, std::string_view message, int64_t unix_ms,
                       long pid);

// Appends one line with the current time and this process's id to launch_log_path().
// Never fails towards the caller; callable from any thread.
void launch_log(std::string_view message);

} // namespace qm::shell
