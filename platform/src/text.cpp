/*
 * Checks UTF-8 and trims or splits text at Unicode white space. The space functions measure one
 * space character at an end of the text, 0 meaning none, and trimming and splitting advance by
 * that length. The results are views into the caller's text, which must outlive them.
 */
#include "qm/platform/text.hpp"

#include <cstdint>

namespace qm::platform {

namespace {

// The multi-byte white-space characters, as UTF-8.
constexpr std::string_view k_wide_spaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t space_suffix(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_space(text.back())) return 1;
    for (auto m : k_wide_spaces)
        if (text.ends_with(m)) return m.size();
    return 0;
}

} // namespace

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII, so
        // two-byte sequences need no range check below.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end is
        // refused without reading past it.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values beyond Unicode. E0 80 80 decodes to 0,
        // below 0x800; ED A0 80 decodes to 0xD800, a surrogate.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::size_t unicode_space_prefix(std::string_view text) {
    if (text.empty()) return 0;
    if (ascii_space(text.front())) return 1;
    for (auto m : k_wide_spaces)
        if (text.starts_with(m)) return m.size();
    return 0;
}

std::string_view trim_unicode_space(std::string_view text) {
    while (std::size_t n = unicode_space_prefix(text)) text.remove_prefix(n);
    while (std::size_t n = space_suffix(text)) text.remove_suffix(n);
    return text;
}

// Runs of spaces yield no empty words.
std::vector<std::string_view> split_unicode_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0, start = 0;
    bool in_word = false;
    while (i < text.size()) {
        std::size_t sp = unicode_space_prefix(text.substr(i));
        if (sp > 0) {
            if (in_word) words.push_back(text.substr(start, i - start));
            in_word = false;
            i += sp;
        } else {
            if (!in_word) start = i;
            in_word = true;
            // Stepping by single bytes is enough: every wide space starts with a lead byte, so
            // none can match inside another character.
            ++i;
        }
    }
    // The last word has no space after it to close it.
    if (in_word) words.push_back(text.substr(start));
    return words;
}

} // namespace qm::platform
