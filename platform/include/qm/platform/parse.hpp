#pragma once
// Strict number parsing: the whole string, no spaces, no leading '+', finite values.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::platform {

std::optional<int64_t> parse_int(std::string_view text);
std::optional<double> parse_double(std::string_view text);

} // namespace qm::platform
