/*
 * Turns text into numbers without regard to the locale, and trims blanks. The parsers give a value
 * only if the whole text was used, so "12 " and "12abc" give nothing, and blanks must be trimmed
 * beforehand. They differ in the signs and ranges they take: a leading '+' is accepted by
 * parse_u32, parse_u64, parse_i32 and parse_real, but not by parse_int and parse_double.
 */
#include "qm/platform/parse.hpp"

#include <charconv>
#include <cmath>

namespace qm::platform {

std::optional<int64_t> parse_int(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_double(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // from_chars reads "inf" and "nan" as values; they are refused here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
    // Takes one plus sign at most: "+7" gives 7, while "++7" and "+" fail the digit check below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<uint32_t> parse_u32(std::string_view text) { return parse_unsigned<uint32_t>(text); }
std::optional<uint64_t> parse_u64(std::string_view text) { return parse_unsigned<uint64_t>(text); }

std::optional<int32_t> parse_i32(std::string_view text) {
    bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // Without the check for a minus, "+-5" would lose its plus and be read as -5.
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Unlike parse_double, lets infinities and "nan" through and gives a result for numbers beyond a
// double's range: "1e999" becomes infinity and "-1e-999" becomes -0.0.
std::optional<double> parse_real(std::string_view text) {
    std::string_view body = text;
    const bool plus = !body.empty() && body.front() == '+';
    if (plus) body.remove_prefix(1);
    if (body.empty() || (plus && body.front() == '-')) return std::nullopt;
    // from_chars also takes "nan(...)" and hexadecimal never; only the plain words count.
    if (body.find('(') != std::string_view::npos) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (end != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the exponent's sign tells which.
        const bool negative = body.front() == '-';
        auto e = body.find_first_of("eE");
        // Without an exponent the digits before the point decide: only zeros there means too
        // small, other digits mean too large.
        std::string_view whole = body.substr(negative ? 1 : 0, body.find('.') - (negative ? 1 : 0));
        const bool tiny = e != std::string_view::npos
                              ? e + 1 < body.size() && body[e + 1] == '-'
                              : whole.find_first_not_of('0') == std::string_view::npos;
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

std::string_view trim_ascii_space(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For "  ab " first is 2 and the last non-blank is at 3, so 2 bytes are kept. The result
    // points into text and must not outlive its characters.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace qm::platform
