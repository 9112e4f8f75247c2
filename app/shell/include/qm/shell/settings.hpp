#pragma once
// The settings file: a JSON object whose string members "mode" ("light",
// "dark", "hc") and "lang" ("en", "vi") remember the theme and the language.
// Members the program does not know are kept when it writes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {
class Config;
}

namespace qm::shell {

// QM_SETTINGS (taken whole; empty gives an empty path, which reads and writes
// nothing), else "<data root>/settings.json", else "<temp root>/Quillmere_settings.json".
std::filesystem::path settings_path(const qm::platform::Config& cfg);

// The string value of `key`; absent when the file is missing, unreadable, not
// a JSON object, or the member is missing or not a string.
std::optional<std::string> settings_get(const std::filesystem::path& path, std::string_view key);

// Stores `value` under "mode" when key is exactly "mode", else under "lang",
// and rewrites the file through a temporary sibling. "mode" and "lang" lead,
// every other member follows in its order. A file that is not a JSON object is
// first moved aside to "<name>.bad". An empty path writes nothing and succeeds.
// A failure leaves the file as it was and gives the reason; the choice still
// applies to this run.
std::expected<void, std::string> settings_set(const std::filesystem::path& path, std::string_view key,
                                              std::string_view value);

// "hc" → 2, "dark" → 1, anything else or nothing → 0.
int saved_theme_mode(const std::optional<std::string>& mode_value);
// Nothing → English; the trimmed value "vi" → Vietnamese; anything else → English.
bool is_english_language(const std::optional<std::string>& lang_value);

// 0 → "light", 1 → "dark", 2 → "hc"; other modes → "light".
std::string_view theme_mode_name(int mode);

} // namespace qm::shell
