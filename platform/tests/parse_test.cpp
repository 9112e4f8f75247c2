/*
 * Checks the text-to-number parsers and the ASCII trimmer through tables of input and expected
 * result. All the parsers want the whole text to be a number, so a blank at either end is refused
 * and callers trim first. They differ in the rest: parse_int and parse_double refuse a leading
 * plus, while the u32, u64, i32 and real parsers take one.
 */
#include "qm/platform/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qm::platform;

TEST(ParseInt, AcceptsWholeDecimalNumbers) {
    struct Case { const char* text; int64_t value; };
    for (auto c : {Case{"0", 0}, Case{"42", 42}, Case{"-7", -7}, Case{"9223372036854775807", INT64_MAX},
                   Case{"007", 7}}) {
        EXPECT_EQ(parse_int(c.text), c.value) << c.text;
    }
}

TEST(ParseInt, RejectsAnythingElse) {
    // The last entry is one above INT64_MAX: overflow is a failure, not a clamp to the largest
    // value.
    for (const char* text : {"", " 1", "1 ", "+1", "1.5", "0x10", "abc", "12a", "-", "9223372036854775808"}) {
        EXPECT_FALSE(parse_int(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseDouble, AcceptsFiniteNumbers) {
    struct Case { const char* text; double value; };
    for (auto c : {Case{"0", 0.0}, Case{"1.5", 1.5}, Case{"-2.25", -2.25}, Case{"1e3", 1000.0}, Case{"3", 3.0}}) {
        // No case expects -99, so a refused text shows up as a mismatch.
        EXPECT_DOUBLE_EQ(parse_double(c.text).value_or(-99), c.value) << c.text;
    }
}

TEST(ParseDouble, RejectsMalformedAndNonFinite) {
    // 1e999 is well formed but too large for a double, and is refused here; parse_real turns such
    // a number into infinity.
    for (const char* text : {"", " 1", "1 ", "+1", "1,5", "nan", "inf", "-inf", "1e999", "x", "1.5.2"}) {
        EXPECT_FALSE(parse_double(text).has_value()) << '"' << text << '"';
    }
}

TEST(TrimAsciiSpace, DropsBlanksAtBothEndsOnly) {
    struct Case { const char* text; const char* trimmed; };
    // Only ASCII blanks go. The last case starts with a no-break space (C2 A0), which stays;
    // trim_unicode_space would remove it.
    for (auto c : {Case{"", ""}, Case{" \t\r\n\v\f", ""}, Case{"a", "a"}, Case{"  fps = 30 \r\n", "fps = 30"},
                   Case{"\ta b\t", "a b"}, Case{"\xc2\xa0x", "\xc2\xa0x"}}) {
        EXPECT_EQ(trim_ascii_space(c.text), c.trimmed) << '"' << c.text << '"';
    }
}

TEST(ParseUnsigned, DigitsWithAnOptionalPlusThatFit) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"0", 0u},          {"200", 200u}, {"+7", 7u},   {"4294967295", 4294967295u},
        {"4294967296", {}}, {"-1", {}},    {"+", {}},    {"", {}},
        {" 4", {}},         {"4 ", {}},    {"1e3", {}},  {"++1", {}},
        {"abc", {}},        {"0x10", {}},  {"00012", 12u}, {"+-3", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_u32(c.text), c.value) << c.text;
    EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
    // 4294967296 is 2^32, the first value that parse_u32 refuses.
    EXPECT_EQ(parse_u64("+4294967296"), uint64_t{4294967296});
    EXPECT_FALSE(parse_u64("18446744073709551616"));
    // A minus sign is refused as such, even though the value 0 would fit.
    EXPECT_FALSE(parse_u64("-0"));
}

TEST(ParseSigned, EitherSignThatFits) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"2", 2},   {"+2", 2},  {"-15", -15}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", {}}, {"+-2", {}}, {" 1", {}}, {"1.0", {}}, {"", {}}, {"abc", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_i32(c.text), c.value) << c.text;
}

TEST(ParseReal, SignsFractionsExponentsAndTheWords) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0.25", 0.25}, {"+1", 1.0}, {"-0.5", -0.5}, {"1e-3", 0.001}, {".5", 0.5},
        {"0.3333333333333333", 1.0 / 3.0}, {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0},
        {"inf", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {"+INF", HUGE_VAL},
    };
    // Compares exactly, without a tolerance: 0.3333333333333333 must round to the very double that
    // 1.0 / 3.0 gives. Out-of-range exponents follow the sign to infinity or shrink to 0.
    for (const auto& c : cases) EXPECT_EQ(parse_real(c.text), c.value) << c.text;
    // NaN is unequal to itself, so these cases cannot go through the table above.
    for (const char* text : {"nan", "NaN", "-nan"}) {
        auto v = parse_real(text);
        ASSERT_TRUE(v) << text;
        EXPECT_TRUE(std::isnan(*v)) << text;
    }
    // Several of these are forms strtod would accept in whole or in part, such as nan(1), 0x10,
    // and 1e read as 1.
    for (const char* text : {"", "+", "x", "1,5", " 1", "1 ", "nan(1)", "+-1", "0x10", "1e"})
        EXPECT_FALSE(parse_real(text)) << '"' << text << '"';
}
