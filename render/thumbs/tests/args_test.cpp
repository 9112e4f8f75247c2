/*
 * Pins down what the worker accepts as a page list, as its argument vector and as a line on the
 * pipe. A bad entry in a list is merely dropped, while a bad width or pipe line gives no result at
 * all.
 */
#include "qm/thumbs/args.hpp"

#include <gtest/gtest.h>

using namespace qm::thumbs;

// Order and duplicates survive, and blanks are not trimmed: " 4,6" keeps only 6.
TEST(WorkerArgs, PageListKeepsTheEntriesThatParse) {
    using V = std::vector<std::uint32_t>;
    struct Case {
        const char* text;
        V pages;
    } cases[] = {
        {"3,x,5", {3, 5}}, {",,", {}},     {" 4,6", {6}},       {"2,2,1", {2, 2, 1}},
        {"+1,-2", {1}},    {"", {}},       {"**", {}},          {"7", {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_page_list(c.text), PageList(c.pages)) << c.text;
    // Only a lone "*" means all pages; "**" above is just an entry that fails.
    EXPECT_EQ(parse_page_list("*"), PageList(AllPages{}));
}

TEST(WorkerArgs, FourArgumentsAndAWidthAreNeeded) {
    using S = std::vector<std::string>;
    EXPECT_FALSE(parse_worker_args(S{"a.pdf", "out", "200"}));
    EXPECT_FALSE(parse_worker_args(S{"a.pdf", "out"}));
    EXPECT_FALSE(parse_worker_args(S{"a.pdf", "out", "wide", "*"}));
    EXPECT_FALSE(parse_worker_args(S{"a.pdf", "out", "-200", "*"}));
    auto a = parse_worker_args(S{"a.pdf", "out", "+200", "1,2", "ignored"});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pdf, "a.pdf");
    EXPECT_EQ(a->out_dir, "out");
    EXPECT_EQ(a->width, 200u);
    EXPECT_EQ(a->pages, PageList(std::vector<std::uint32_t>{1, 2}));
}

// Trimming covers the no-break and ideographic spaces too. 4294967296 is one past 32 bits, and
// "12" is a last line cut by the end of input.
TEST(WorkerArgs, PipeLinesAreTrimmedPageNumbers) {
    struct Case {
        std::string line;
        std::optional<std::uint32_t> page;
    } cases[] = {
        {" 7 \r\n", 7u},      {"7\n", 7u},          {"\t+3\n", 3u},  {"\xC2\xA0" "9\xE3\x80\x80\n", 9u},
        {"abc\n", {}},        {"-1\n", {}},         {"4294967296\n", {}}, {"\n", {}},
        {"   \r\n", {}},      {"1 2\n", {}},        {"12", 12u},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_page_line(c.line), c.page) << c.line;
}
