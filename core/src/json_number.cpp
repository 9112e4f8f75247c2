/*
 * Converts between numbers and JSON text. Writing takes the shortest digits that read back to the
 * same value and lays them out in plain or exponent form by decimal exponent. Reading turns a
 * number token into a double, a float or an unsigned magnitude, and decimal_magnitude tells
 * overflow from underflow when the library reports only that the value is out of range.
 */
#include "json_text.hpp"

#include <charconv>
#include <cmath>

namespace qm::core::json {
namespace {

// Plain notation when lo <= decimal exponent < hi; the exponent is that of the
// shortest decimal, so the range tests the printed value, not the binary one.
template <typename F>
std::string format_shortest(F v, int lo, int hi) {
    if (!std::isfinite(v)) return "null";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    bool neg = sci.front() == '-';
    if (neg) sci.remove_prefix(1);
    size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits.push_back(c);
    int exp = 0;
    std::string_view es = sci.substr(epos + 1);
    // std::from_chars does not accept a leading plus sign.
    if (!es.empty() && es.front() == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);

    std::string out = neg ? "-" : "";
    if (exp >= lo && exp < hi) {
        if (exp >= 0) {
            size_t int_len = static_cast<size_t>(exp) + 1;
            // For 100 the digits are 1 and exp is 2, giving 1, two zeros and .0; for 1234.5 they
            // are 12345 with exp 3, so the point goes after four digits.
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, int_len);
                out += '.';
                out += digits.substr(int_len);
            }
        } else {
            out += "0.";
            // 0.00012 has digits 12 and exp -4, so three zeros follow the point.
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exp < 0 ? '-' : '+';
        out += std::to_string(exp < 0 ? -exp : exp);
    }
    return out;
}



// Decimal exponent of the leading non-zero digit (value in [10^e, 10^(e+1))).
long long decimal_magnitude(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    size_t epos = text.find_first_of("eE");
    long long exp = 0;
    if (epos != std::string_view::npos) {
        std::string_view es = text.substr(epos + 1);
        bool neg = false;
        if (!es.empty() && (es.front() == '+' || es.front() == '-')) {
            neg = es.front() == '-';
            es.remove_prefix(1);
        }
        for (char c : es) {
            exp = exp * 10 + (c - '0');
            // Stops before a very long exponent can overflow; beyond this size only the sign of
            // the result matters to the callers.
            if (exp > 1'000'000'000LL) break;
        }
        if (neg) exp = -exp;
        text = text.substr(0, epos);
    }
    size_t dot = text.find('.');
    std::string_view int_part = text.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // -12.5e3 gives 1 + 3 = 4, and 0.004 gives -3 from the loop below.
    for (size_t i = 0; i < int_part.size(); ++i)
        if (int_part[i] != '0') return static_cast<long long>(int_part.size() - i - 1) + exp;
    for (size_t j = 0; j < frac.size(); ++j)
        if (frac[j] != '0') return -static_cast<long long>(j + 1) + exp;
    return 0;
}

} // namespace

// Plain notation covers 1e-6 up to but not including 1e13 here, and 1e-5 up to 1e16 for doubles.
std::string format_f32(float v) { return format_shortest(v, -6, 13); }
std::string format_f64(double v) { return format_shortest(v, -5, 16); }

bool number_to_f64(const NumberToken& t, double& out) {
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), out);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range covers both directions: 1e400 is refused, while 1e-400 becomes a zero that
        // keeps its sign.
        if (decimal_magnitude(t.text) > 0) return false;
        out = t.negative ? -0.0 : 0.0;
    }
    return true;
}

// Unlike number_to_f64, this has no failure result: a value too large becomes an infinity of the
// same sign.
float number_to_f32(const NumberToken& t) {
    float f = 0;
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), f);
    if (r.ec == std::errc::result_out_of_range) {
        if (decimal_magnitude(t.text) > 0) return t.negative ? -INFINITY : INFINITY;
        return t.negative ? -0.0f : 0.0f;
    }
    return f;
}

// Gives the value without its sign, which stays in t.negative, and returns false above the
// uint64_t range. The token must be an integer, since reading stops at a point: 12.5 would give
// 12.
bool integer_magnitude(const NumberToken& t, uint64_t& out) {
    std::string_view digits = t.text;
    if (t.negative) digits.remove_prefix(1);
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return r.ec == std::errc{};
}

} // namespace qm::core::json
