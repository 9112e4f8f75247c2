/*
 * Holds named string settings, filled from the process environment or from a map, and reads them
 * back as text, numbers or flags. The typed getters go through get, which copies the value out
 * under a shared lock, while changes take the lock exclusively. One process-wide instance is built
 * from the environment on first use and lives until the process ends.
 */
#include "qm/platform/config.hpp"

#include "qm/platform/parse.hpp"

#include <mutex>

extern char** environ;

namespace qm::platform {

Config::Config(const Config& other) {
    std::shared_lock lock(other.mutex_);
    values_ = other.values_;
}

Config::Config(Config&& other) noexcept {
    std::unique_lock lock(other.mutex_);
    values_ = std::move(other.values_);
}

Config& Config::operator=(const Config& other) {
    if (this == &other) return *this;
    // The copy is taken before this object's own lock, so two locks are not held together and a =
    // b on one thread cannot deadlock with b = a on another.
    auto copy = other.snapshot();
    std::unique_lock lock(mutex_);
    values_.clear();
    values_.insert(copy.begin(), copy.end());
    return *this;
}

Config& Config::operator=(Config&& other) noexcept {
    if (this == &other) return *this;
    std::scoped_lock lock(mutex_, other.mutex_);
    values_ = std::move(other.values_);
    return *this;
}

Config Config::from_environment() {
    Config cfg;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // Splits at the first '=', so "A=b=c" gives the name A with the value "b=c". An entry with
        // no '=' or with an empty name is skipped.
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // The first definition wins, as getenv would see it.
        cfg.values_.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return cfg;
}

Config Config::from_map(std::map<std::string, std::string> values) {
    Config cfg;
    cfg.values_.insert(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    return cfg;
}

std::optional<std::string> Config::get(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string Config::get_or(std::string_view name, std::string_view fallback) const {
    auto v = get(name);
    return v ? *v : std::string(fallback);
}

// An unset and an unreadable value both give the fallback: "12abc" does, since parse_int must use
// up the whole text.
int64_t Config::get_int(std::string_view name, int64_t fallback) const {
    auto v = get(name);
    if (!v) return fallback;
    return parse_int(*v).value_or(fallback);
}

double Config::get_double(std::string_view name, double fallback) const {
    auto v = get(name);
    if (!v) return fallback;
    return parse_double(*v).value_or(fallback);
}

bool Config::is_set(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return values_.find(name) != values_.end();
}

// Unset, empty and exactly "0" are off; other text is on, even "false".
bool Config::get_flag(std::string_view name) const {
    auto v = get(name);
    return v && !v->empty() && *v != "0";
}

// Can be called through the const reference that config() gives out; readers on other threads wait
// on the lock meanwhile.
void Config::set_override(std::string_view name, std::string value) const {
    std::unique_lock lock(mutex_);
    auto it = values_.find(name);
    if (it != values_.end())
        it->second = std::move(value);
    else
        values_.emplace(std::string(name), std::move(value));
}

void Config::remove(std::string_view name) const {
    std::unique_lock lock(mutex_);
    auto it = values_.find(name);
    if (it != values_.end()) values_.erase(it);
}

std::vector<std::string> Config::environment_for_child(
    const std::map<std::string, std::string>& extra) const {
    auto all = snapshot();
    // Entries of extra win over settings of the same name.
    for (const auto& [k, v] : extra) all[k] = v;
    std::vector<std::string> out;
    out.reserve(all.size());
    for (const auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
}

std::map<std::string, std::string> Config::snapshot() const {
    std::shared_lock lock(mutex_);
    return {values_.begin(), values_.end()};
}

namespace {
Config& global_config() {
    // Never destroyed: threads may still read it while the program exits.
    static Config* cfg = new Config(Config::from_environment());
    return *cfg;
}
} // namespace

const Config& config() { return global_config(); }

// Replaces the contents in place, so references already handed out by config() stay valid and see
// the new values.
void install_test_config(Config cfg) { global_config() = std::move(cfg); }

} // namespace qm::platform
