#pragma once
// The process environment, read once into a record at first use.
// Nothing calls setenv while threads run: the program records a changed value
// with set_override and hands the record's values to its child processes.
#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

class Config {
public:
    Config() = default;
    Config(const Config& other);
    Config(Config&& other) noexcept;
    Config& operator=(const Config& other);
    Config& operator=(Config&& other) noexcept;

    // A record of the current process environment (every variable, not only QM_*).
    static Config from_environment();
    // A record holding exactly these values (tests).
    static Config from_map(std::map<std::string, std::string> values);

    std::optional<std::string> get(std::string_view name) const;
    std::string get_or(std::string_view name, std::string_view fallback) const;
    // Strict parse of the whole value; a missing or malformed value gives the fallback.
    int64_t get_int(std::string_view name, int64_t fallback) const;
    double get_double(std::string_view name, double fallback) const;
    bool is_set(std::string_view name) const;
    // Set, not empty and not "0".
    bool get_flag(std::string_view name) const;

    // Thread-safe; later reads (and child environments) see the new value.
    // Callable through the const reference config() returns: the record is the
    // program's environment, and replacing a value is how the program "sets" it.
    void set_override(std::string_view name, std::string value) const;
    void remove(std::string_view name) const;

    // All values as "NAME=value" strings for a child's environment (execve/posix_spawn),
    // with `extra` added or replacing values of the same name.
    std::vector<std::string> environment_for_child(
        const std::map<std::string, std::string>& extra = {}) const;
    // A copy of every value.
    std::map<std::string, std::string> snapshot() const;

private:
    mutable std::shared_mutex mutex_;
    mutable std::map<std::string, std::string, std::less<>> values_;
};

// The process-wide record. The first call reads the environment; main calls it
// before starting threads.
const Config& config();

// Replaces the process-wide record's values (tests only; not while other threads read).
void install_test_config(Config cfg);

} // namespace qm::platform
