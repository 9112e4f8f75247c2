/*
 * Keeps string settings in one JSON file and translates the stored theme and language values.
 * Reads and writes both go through load, which sorts the file into one of four states;
 * settings_get answers only for a valid object, while settings_set uses the state to decide
 * whether to create, update, set aside or refuse. Each write reads the whole file again and
 * replaces it, so keys this code does not know survive. Nothing is cached between calls.
 */
#include "qm/shell/settings.hpp"

#include <expected>

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/folders.hpp"

namespace qm::shell {
namespace {

using Json = nlohmann::ordered_json;

// A larger file is never read: it counts as not_object, so the next settings_set moves it aside.
constexpr uintmax_t max_settings_bytes = 1024 * 1024;
constexpr int max_nesting = 128;

// Limits the depth before the text is parsed, since dumping a Json value recurses once per level.
// Brackets inside strings do not count, and a backslash skips the next character so that an
// escaped quote does not end the string. 128 open brackets pass and the 129th fails. Whether the
// brackets match is left to the parser.
bool nesting_within_limit(std::string_view text)
{
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_nesting)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

enum class FileState { missing, object, unreadable, not_object };

struct Loaded {
    FileState state = FileState::missing;
    // Stays an empty object in every state but FileState::object, so settings_set can add a key
    // without a special case for a missing file.
    Json object = Json::object();
};

Loaded load(const std::filesystem::path& path)
{
    Loaded out;
    if (path.empty()) {
        out.state = FileState::unreadable;
        return out;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        out.state = std::filesystem::exists(path, ec) ? FileState::unreadable : FileState::missing;
        return out;
    }
    if (size > max_settings_bytes) {
        out.state = FileState::not_object;
        return out;
    }
    auto text = qm::platform::read_file(path);
    if (!text) {
        out.state = FileState::unreadable;
        return out;
    }
    if (!nesting_within_limit(*text)) {
        out.state = FileState::not_object;
        return out;
    }
    // With exceptions off, a syntax error comes back as a discarded value.
    Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        out.state = FileState::not_object;
        return out;
    }
    out.state = FileState::object;
    out.object = std::move(parsed);
    return out;
}

} // namespace

// The first source that answers wins: QM_SETTINGS, then the data folder, then the temporary
// folder. An empty result means there is no place for settings; settings_get then finds nothing
// and settings_set reports success without writing.
std::filesystem::path settings_path(const qm::platform::Config& cfg)
{
    if (auto v = cfg.get("QM_SETTINGS"))
        return std::filesystem::path(*v);
    if (auto dir = qm::platform::data_root(cfg))
        return *dir / "settings.json";
    if (auto dir = qm::platform::temp_root(cfg))
        return *dir / "Quillmere_settings.json";
    return {};
}

std::optional<std::string> settings_get(const std::filesystem::path& path, std::string_view key)
{
    Loaded l = load(path);
    if (l.state != FileState::object)
        return std::nullopt;
    auto it = l.object.find(std::string(key));
    // A value of another type, such as a number, reads as if the key were not set.
    if (it == l.object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Returns failures as text and lets no exception out, because the catch clauses below cover the
// whole body.
std::expected<void, std::string> settings_set(const std::filesystem::path& path, std::string_view key,
                                              std::string_view value)
{
    try {
        if (path.empty())
            return {};
        Loaded l = load(path);
        if (l.state == FileState::unreadable)
            return std::unexpected(std::string("the file exists but cannot be read"));  // never replace it
        std::error_code ec;
        if (l.state == FileState::not_object) {
            // Keep the user's damaged file instead of overwriting it.
            std::filesystem::path aside = path;
            aside += ".bad";
            // On POSIX this replaces an older .bad file. l.object is still empty here, so the new
            // file starts with just the key being set.
            std::filesystem::rename(path, aside, ec);
            if (ec)
                return std::unexpected(ec.message());
        }
        // Only two names can be written: every key other than "mode" is stored as "lang".
        const std::string name = key == "mode" ? "mode" : "lang";
        l.object[name] = std::string(value);

        // ordered_json keeps insertion order, so the copy fixes the layout: {"x":1,"lang":"vi"}
        // with mode set to dark becomes {"mode":"dark","lang":"vi","x":1}.
        Json out = Json::object();
        for (const char* lead : {"mode", "lang"})
            if (auto it = l.object.find(lead); it != l.object.end())
                out[lead] = *it;
        for (auto it = l.object.begin(); it != l.object.end(); ++it)
            if (it.key() != "mode" && it.key() != "lang")
                out[it.key()] = it.value();

        // ec is not looked at: without the folder, the write below fails and reports the reason.
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ec);
        // Invalid UTF-8 is written as the replacement character; the default handler would throw
        // instead.
        std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace);
        text += '\n';
        if (auto written = qm::platform::write_file_atomic(path, text); !written) {
            // The platform's text names the temporary file; keep only why.
            const std::string& err = written.error();
            // The last ": " counts, so "x: y: reason" is cut down to "reason".
            const auto cut = err.rfind(": ");
            return std::unexpected(cut == std::string::npos ? err : err.substr(cut + 2));
        }
        return {};
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("unknown failure"));
    }
}

// The numbers must agree with theme_mode_name, which maps them back. A missing or unknown value
// gives 0, light.
int saved_theme_mode(const std::optional<std::string>& mode_value)
{
    if (mode_value == "hc")
        return 2;
    if (mode_value == "dark")
        return 1;
    return 0;
}

// English is the default: only "vi", after trimming, turns it off. " vi\n" gives false, but "VI"
// and an empty value give true.
bool is_english_language(const std::optional<std::string>& lang_value)
{
    if (!lang_value)
        return true;
    std::string_view v = *lang_value;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!v.empty() && space(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && space(v.back()))
        v.remove_suffix(1);
    return v != "vi";
}

std::string_view theme_mode_name(int mode)
{
    switch (mode) {
    case 1: return "dark";
    case 2: return "hc";
    default: return "light";
    }
}

} // namespace qm::shell
