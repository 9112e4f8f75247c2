#pragma once
// Strict number parsing: the whole string, no spaces, no leading '+', finite
// values; and trimming, for the line formats read before parsing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::platform {

std::optional<int64_t> parse_int(std::string_view text);
std::optional<double> parse_double(std::string_view text);

// `text` without the ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view trim_ascii_space(std::string_view text);

} // namespace qm::platform
