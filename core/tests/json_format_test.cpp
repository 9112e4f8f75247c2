/*
 * Pins the JSON text layer byte by byte: how numbers, strings and nested containers are written,
 * and what the reader accepts. Numbers are written in a short form that must read back to the same
 * float. Reading takes two steps, a token from the cursor and then a conversion to 32 or 64 bits,
 * and the two widths differ both in layout and in how they treat overflow.
 */
#include "json_text.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace qm::core::json;

// Plain notation runs from 0.000001 to just under 1e13, with exponents outside that range. Whole
// numbers keep ".0" so that they stay distinct from integers, positive exponents carry a plus
// sign, and negative zero keeps its sign.
TEST(JsonNumbers, SinglePrecisionForms) {
    struct Case {
        float v;
        const char* text;
    };
    const Case cases[] = {
        {50.0f, "50.0"},
        {0.75f, "0.75"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {12.5f, "12.5"},
        {0.2f, "0.2"},
        {1.414f, "1.414"},
        {1e-6f, "0.000001"},
        {1e-7f, "1e-7"},
        {1.5e13f, "1.5e+13"},
        {1e13f, "1e+13"},
        {9.999999e12f, "9999999000000.0"},
        {-3.25f, "-3.25"},
        {1e20f, "1e+20"},
        {1.25e-9f, "1.25e-9"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {123456.79f, "123456.79"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_f32(c.v), c.text) << c.text;
}

// JSON has no spelling for NaN or infinity.
TEST(JsonNumbers, NonFiniteIsNull) {
    EXPECT_EQ(format_f32(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(format_f32(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(format_f64(-std::numeric_limits<double>::infinity()), "null");
}

// The switch points differ from single precision: 1e-6 already takes an exponent, while 1.5e13 is
// still plain and 1e16 is not.
TEST(JsonNumbers, DoublePrecisionForms) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {1e-6, "1e-6"},
        {1e-5, "0.00001"},
        {1.5e13, "15000000000000.0"},
        {1e16, "1e+16"},
        {0.2, "0.2"},
        {50.0, "50.0"},
        {-0.0, "-0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_f64(c.v), c.text) << c.text;
}

TEST(JsonNumbers, EveryWrittenFloatReadsBackToTheSameBits) {
    uint32_t bits = 0x12345678;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned wraparound gives a fixed sequence of bit patterns, so a failure repeats on the
        // next run. Patterns for NaN and infinity are skipped because they are written as null.
        bits = bits * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        std::string text = format_f32(v);
        Cursor c(text);
        NumberToken t = c.parse_number();
        ASSERT_TRUE(c.at_end()) << text;
        float back = number_to_f32(t);
        // Comparing bytes also tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        // The 64-bit rewrite of page labels keeps the 32-bit value too.
        double wide = 0;
        ASSERT_TRUE(number_to_f64(t, wide));
        std::string text64 = format_f64(wide);
        Cursor c64(text64);
        ASSERT_EQ(number_to_f32(c64.parse_number()), v) << text << " " << text64;
    }
}

// Too large a number becomes a signed infinity in 32 bits, but the 64-bit conversion reports
// failure instead. Numbers too small are accepted by both; 1e-60 reads as zero in 32 bits.
TEST(JsonNumbers, RangeOfReadNumbers) {
    auto f32 = [](const char* s) {
        Cursor c(s);
        return number_to_f32(c.parse_number());
    };
    auto f64_ok = [](const char* s) {
        Cursor c(s);
        double d;
        return number_to_f64(c.parse_number(), d);
    };
    EXPECT_TRUE(std::isinf(f32("1e39")));
    EXPECT_TRUE(std::isinf(f32("-1e39")) && f32("-1e39") < 0);
    EXPECT_EQ(f32("1e-60"), 0.0f);
    EXPECT_EQ(f32("10"), 10.0f);
    EXPECT_TRUE(f64_ok("1e300"));
    EXPECT_FALSE(f64_ok("1e400"));
    EXPECT_TRUE(f64_ok("1e-400"));
}

TEST(JsonStrings, EscapeSet) {
    std::string out;
    // The length of 16 counts bytes, with the last character taking two. Control characters are
    // escaped, by short form where one exists, while 0x7f, the slash and non-ASCII bytes pass
    // through.
    append_string(out, std::string("a\"b\\c\b\t\n\f\r\x01\x1f\x7f/\xc3\xa9", 16));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/\xc3\xa9\"");
}

// The pair d83d de00 joins into U+1F600, written as four UTF-8 bytes. Half a pair has no valid
// encoding, so it throws. An escaped slash is read although the writer leaves slashes bare.
TEST(JsonStrings, ReadEscapesAndSurrogates) {
    Cursor c(R"("\u00e9\ud83d\ude00\/\n")");
    EXPECT_EQ(c.parse_string(), "\xc3\xa9\xf0\x9f\x98\x80/\n");
    Cursor lone(R"("\ud83d")");
    EXPECT_THROW(lone.parse_string(), Error);
}

// The emitter places commas, line breaks and two-space indents itself; the caller supplies a key
// before each object value and closes what it opened. Empty containers stay on one line, and no
// newline follows the end.
TEST(JsonLayout, NestedContainers) {
    Emitter e;
    e.begin_object();
    e.key("a");
    e.begin_array();
    e.end_array();
    e.key("b");
    e.begin_array();
    e.begin_array();
    e.value_int(1);
    e.value_int(2);
    e.end_array();
    e.end_array();
    e.key("c");
    e.begin_object();
    e.end_object();
    e.end_object();
    EXPECT_EQ(e.take(), "{\n  \"a\": [],\n  \"b\": [\n    [\n      1,\n      2\n    ]\n  ],\n  \"c\": {}\n}");
}

// A lead byte alone does not decide validity: f4 is allowed, but f4 90 80 80 would decode to
// 0x110000, just past the last code point.
TEST(JsonUtf8, Validation) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xc3\xa9", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe2\x82", false},          // cut short
        {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.ok) << c.text;
}
