#pragma once
// How much memory a large buffer may take before the kernel would have to
// kill something: the system's MemAvailable, lowered by the cgroup's limit
// when one is set. Big allocations ask first and fail with ENOMEM's text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// Bytes that can still be allocated, or nothing when that cannot be told.
using MemoryProbe = std::function<std::optional<uint64_t>()>;

// "MemAvailable:" of /proc/meminfo text, in bytes.
std::optional<uint64_t> parse_mem_available(std::string_view meminfo);
// Room left under a cgroup v2 limit: memory.max minus memory.current; nothing
// for "max" or unreadable values.
std::optional<uint64_t> cgroup_headroom(std::string_view max_text, std::string_view current_text);

// The probe in use: the system's unless a test installed another.
std::optional<uint64_t> available_memory();
// Replaces the probe; an empty function restores the system's.
void install_memory_probe(MemoryProbe probe);

// The cause text a refused or failed allocation reports.
inline constexpr std::string_view k_out_of_memory_text = "Cannot allocate memory";

// Buffers below this size are not checked (the check costs a file read).
inline constexpr uint64_t k_checked_allocation_bytes = uint64_t{4} << 20;

// Whether `bytes` may be allocated now: true for small buffers and when the
// available memory is unknown.
bool allocation_fits(uint64_t bytes);

// While one lives, the process gets no transparent huge pages, not even where
// a library asks for them: libx264 rounds each picture up to whole 2 MiB pages
// and asks, which at 1080p is some 20 MB of padding kept resident. The setting
// before it is restored at its end.
class HugePagesOff {
public:
    HugePagesOff();
    ~HugePagesOff();
    HugePagesOff(const HugePagesOff&) = delete;
    HugePagesOff& operator=(const HugePagesOff&) = delete;

private:
    bool changed_ = false;
};

// Whether the process may get transparent huge pages now (false where the
// kernel cannot tell).
bool huge_pages_allowed();

} // namespace qm::platform
