/*
 * Estimates how much memory the process may still take, and switches transparent huge pages off
 * for the life of an object. available_memory asks an installed probe if there is one, else takes
 * the smaller of the system's figure and the room left in the process's cgroup. allocation_fits
 * rests on that and treats an unknown figure as enough room.
 */
#include "qm/platform/memory.hpp"

#include "qm/platform/parse.hpp"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include <sys/prctl.h>

namespace qm::platform {
namespace {

std::mutex& probe_lock() {
    static std::mutex& m = *new std::mutex;  // outlives static destruction
    return m;
}

MemoryProbe& installed_probe() {
    static MemoryProbe& p = *new MemoryProbe;
    return p;
}

std::optional<uint64_t> parse_trimmed_u64(std::string_view s) {
    s = trim_ascii_space(s);
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Reads to the end of the stream instead of asking for the size, which files under /proc report as
// 0.
std::optional<std::string> slurp(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<uint64_t> system_available() {
    std::optional<uint64_t> best;
    if (auto info = slurp("/proc/meminfo")) best = parse_mem_available(*info);
    // cgroup v2: the process's group is named in /proc/self/cgroup as "0::/path".
    if (auto groups = slurp("/proc/self/cgroup")) {
        std::string_view g = *groups;
        if (auto at = g.find("0::"); at != std::string_view::npos) {
            auto rest = g.substr(at + 3);
            std::string rel(trim_ascii_space(rest.substr(0, rest.find('\n'))));
            std::string base = "/sys/fs/cgroup" + (rel == "/" ? std::string() : rel);
            auto max = slurp((base + "/memory.max").c_str());
            auto cur = slurp((base + "/memory.current").c_str());
            // With 8 GiB available and 1 GiB left in the group the result is 1 GiB; without a
            // group limit the system's figure stands.
            if (max && cur)
                if (auto room = cgroup_headroom(*max, *cur)) best = best ? std::min(*best, *room) : *room;
        }
    }
    return best;
}

} // namespace

// A line "MemAvailable:   2048 kB" gives 2097152. A number without a unit is returned as it is,
// and a unit other than kB gives nothing.
std::optional<uint64_t> parse_mem_available(std::string_view text) {
    constexpr std::string_view key = "MemAvailable:";
    auto at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    auto line = text.substr(at + key.size());
    line = line.substr(0, line.find('\n'));
    line = trim_ascii_space(line);
    auto unit_at = line.find(' ');
    auto number = parse_trimmed_u64(line.substr(0, unit_at));
    if (!number) return std::nullopt;
    std::string_view unit = unit_at == std::string_view::npos ? std::string_view() : trim_ascii_space(line.substr(unit_at));
    if (unit == "kB") {
        // Capped, since the product would wrap round to a small figure.
        if (*number > UINT64_MAX / 1024) return UINT64_MAX;
        return *number * 1024;
    }
    if (unit.empty()) return number;
    return std::nullopt;
}

// An unlimited group has the word "max" as its limit, which is no number and so gives nothing. Use
// above the limit gives 0 rather than a wrapped difference.
std::optional<uint64_t> cgroup_headroom(std::string_view max_text, std::string_view current_text) {
    auto max = parse_trimmed_u64(max_text);
    auto current = parse_trimmed_u64(current_text);
    if (!max || !current) return std::nullopt;
    return *max > *current ? *max - *current : 0;
}

std::optional<uint64_t> available_memory() {
    MemoryProbe probe;
    {
        // The probe is copied under the lock but called outside it, so a probe may itself call
        // install_memory_probe without deadlock.
        std::lock_guard g(probe_lock());
        probe = installed_probe();
    }
    return probe ? probe() : system_available();
}

void install_memory_probe(MemoryProbe probe) {
    std::lock_guard g(probe_lock());
    installed_probe() = std::move(probe);
}

bool allocation_fits(uint64_t bytes) {
    // Smaller requests pass without the cost of reading /proc.
    if (bytes < k_checked_allocation_bytes) return true;
    auto room = available_memory();
    return !room || bytes <= *room;
}

HugePagesOff::HugePagesOff() {
    // Already off (or unknown): nothing to restore.
    if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) != 0) return;
    // Records only a switch made here, so the destructor does not turn huge pages on where they
    // were already off.
    changed_ = prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
}

HugePagesOff::~HugePagesOff() {
    if (changed_) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

bool huge_pages_allowed() { return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0; }

} // namespace qm::platform
