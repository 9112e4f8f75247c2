/*
 * Checks UTF-8 validation, and splitting and trimming at Unicode white space, on literal byte
 * sequences.
 */
#include "qm/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::platform;

TEST(Text, Utf8Validity) {
    // The refused texts include an overlong form (C0 AF), a surrogate (ED A0 80 is U+D800), a
    // value past U+10FFFF (F4 90 80 80) and sequences cut short. Some literals are split in two
    // because a hex escape would swallow a following letter such as the c of "cran".
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {"12\n", true},      {"trang \xE1\xBA\xA1\n", true}, {"\xF0\x9F\x98\x80", true},
        {"\xFF\n", false},   {"\xC0\xAF", false},            {"\xED\xA0\x80", false},
        {"\xE1\xBA", false}, {"\xF4\x90\x80\x80", false},    {"", true},
        {"\xC3\x89" "cran", true}, {"\xC3", false},             {"a\xE2\x80", false},
        {"\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.ok) << c.text;
}

TEST(Text, WordsSplitAtAnyRunOfUnicodeSpace) {
    using W = std::vector<std::string_view>;
    struct Case {
        std::string text;
        W words;
    } cases[] = {
        {"B 3 1", {"B", "3", "1"}},
        {"  B \t 3\r\n", {"B", "3"}},
        {"B\xE3\x80\x80" "3", {"B", "3"}},           // ideographic space
        {"\xC2\xA0" "R\xE2\x80\xA8x\xC2\x85", {"R", "x"}}, // no-break, line separator, next line
        {"trang\xE1\xBA\xA1 x", {"trang\xE1\xBA\xA1", "x"}}, // a letter is not a space
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_unicode_words(c.text), c.words) << c.text;
    // Mixed runs go as one: an ideographic space and a blank in front, a blank and a no-break
    // space behind.
    EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 9 \xC2\xA0"), "9");
    EXPECT_EQ(trim_unicode_space(" \n"), "");
}
