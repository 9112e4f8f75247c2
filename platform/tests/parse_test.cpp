#include "qm/platform/parse.hpp"

#include <gtest/gtest.h>

using namespace qm::platform;

TEST(ParseInt, AcceptsWholeDecimalNumbers) {
    struct Case { const char* text; int64_t value; };
    for (auto c : {Case{"0", 0}, Case{"42", 42}, Case{"-7", -7}, Case{"9223372036854775807", INT64_MAX},
                   Case{"007", 7}}) {
        EXPECT_EQ(parse_int(c.text), c.value) << c.text;
    }
}

TEST(ParseInt, RejectsAnythingElse) {
    for (const char* text : {"", " 1", "1 ", "+1", "1.5", "0x10", "abc", "12a", "-", "9223372036854775808"}) {
        EXPECT_FALSE(parse_int(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseDouble, AcceptsFiniteNumbers) {
    struct Case { const char* text; double value; };
    for (auto c : {Case{"0", 0.0}, Case{"1.5", 1.5}, Case{"-2.25", -2.25}, Case{"1e3", 1000.0}, Case{"3", 3.0}}) {
        EXPECT_DOUBLE_EQ(parse_double(c.text).value_or(-99), c.value) << c.text;
    }
}

TEST(ParseDouble, RejectsMalformedAndNonFinite) {
    for (const char* text : {"", " 1", "1 ", "+1", "1,5", "nan", "inf", "-inf", "1e999", "x", "1.5.2"}) {
        EXPECT_FALSE(parse_double(text).has_value()) << '"' << text << '"';
    }
}

TEST(TrimAsciiSpace, DropsBlanksAtBothEndsOnly) {
    struct Case { const char* text; const char* trimmed; };
    for (auto c : {Case{"", ""}, Case{" \t\r\n\v\f", ""}, Case{"a", "a"}, Case{"  fps = 30 \r\n", "fps = 30"},
                   Case{"\ta b\t", "a b"}, Case{"\xc2\xa0x", "\xc2\xa0x"}}) {
        EXPECT_EQ(trim_ascii_space(c.text), c.trimmed) << '"' << c.text << '"';
    }
}
