#pragma once
// Strict number parsing: the whole string, no spaces, no leading '+', finite
// values; and trimming, for the line formats read before parsing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::platform {

std::optional<int64_t> parse_int(std::string_view text);
std::optional<double> parse_double(std::string_view text);

// The numbers of the worker protocols and their settings, which allow a sign:
// unsigned decimal digits with an optional leading "+", fitting the type.
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<uint64_t> parse_u64(std::string_view text);
// Decimal digits with an optional "+" or "-", fitting 32 bits.
std::optional<int32_t> parse_i32(std::string_view text);
// Decimal text with optional sign, fraction and exponent, or "inf", "infinity"
// or "nan" in any letter case. A finite text beyond the range reads as an
// infinity of its sign, one below it as zero.
std::optional<double> parse_real(std::string_view text);

// `text` without the ASCII white space (space, \t, \n, \v, \f, \r) at either end.
std::string_view trim_ascii_space(std::string_view text);

} // namespace qm::platform
