#pragma once
// Translating the program's own texts. The Vietnamese text is the message id;
// English is the only translation.
#include <atomic>
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "qm/i18n/catalogue.hpp"

namespace qm::i18n {

// True while the UI language is English; written only by the language switch.
bool english_ui();
void set_english_ui(bool english);

// The built-in table, built once on first use (thread-safe).
const TranslationTable& translation_table();
// How many times the built-in table has been built (0 or 1; for tests).
int translation_table_builds();

// English text when `english` and the id is known, else the id itself.
std::string translation_lookup(bool english, std::string_view id);

// Replaces each "{}" of `text` by the next argument; a "{}" without an argument
// disappears, surplus arguments are ignored.
std::string fill_placeholders(std::string_view text, const std::vector<std::string>& args);

namespace detail {
inline std::string arg_text(std::string_view s) { return std::string(s); }
inline std::string arg_text(const std::string& s) { return s; }
inline std::string arg_text(const char* s) { return s ? std::string(s) : std::string(); }
template <typename T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
std::string arg_text(T v) { return fmt::format("{}", v); }
inline std::string arg_text(bool v) { return v ? "true" : "false"; }
inline std::string arg_text(char c) { return std::string(1, c); }
} // namespace detail

// translation_lookup with the current UI language, then "{}" filling.
template <typename... Args>
std::string tr(std::string_view id, const Args&... args)
{
    std::string text = translation_lookup(english_ui(), id);
    if constexpr (sizeof...(Args) == 0) {
        return fill_placeholders(text, {});
    } else {
        return fill_placeholders(text, {detail::arg_text(args)...});
    }
}

} // namespace qm::i18n
