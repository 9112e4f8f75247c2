#pragma once
// Text checks shared by the line protocols of the worker processes.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qm::platform {

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text);

// The length in bytes of the Unicode white-space character that `text` starts
// with (ASCII blanks, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000), else 0.
std::size_t unicode_space_prefix(std::string_view text);

// `text` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

// The words of `text` between runs of Unicode white space; never an empty word.
std::vector<std::string_view> split_unicode_words(std::string_view text);

} // namespace qm::platform
