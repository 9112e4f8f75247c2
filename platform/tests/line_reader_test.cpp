/*
 * Feeds text through a pipe to a LineReader and checks how it splits lines, reports the end of
 * input and refuses lines over a limit.
 */
#include "qm/platform/line_reader.hpp"
#include "qm/platform/process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace qm::platform;

namespace {

// Every result of reading `input` through a pipe.
std::vector<LineReader::Result> read_all(const std::string& input, std::size_t max_line = std::string::npos) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The whole input is written before anything reads, so it must fit the pipe's buffer or this
    // call would block for good.
    EXPECT_TRUE(write_all(fds[1], input).has_value());
    ::close(fds[1]);
    LineReader reader(fds[0], max_line);
    std::vector<LineReader::Result> out;
    for (;;) {
        auto r = reader.next();
        out.push_back(r);
        // The closing result is stored before the loop ends, so the last element tells whether
        // input ended or a line was refused.
        if (r.status != LineReader::Status::line) break;
    }
    ::close(fds[0]);
    return out;
}

} // namespace

TEST(LineReader, LinesLoseTheirEndingsAndALastOpenLineCounts) {
    auto r = read_all("B 1 1\nR x\r\n\nQ");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].line, "B 1 1");
    EXPECT_EQ(r[1].line, "R x");
    EXPECT_EQ(r[2].line, "");
    EXPECT_EQ(r[3].line, "Q");
    EXPECT_EQ(r[4].status, LineReader::Status::end);
}

TEST(LineReader, ALineOverTheLimitIsRefused) {
    // The limit of 8 does not count the ending: 8 characters plus "\r\n" pass, 9 characters do
    // not.
    auto ok = read_all(std::string(8, 'x') + "\r\n", 8);
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_EQ(ok[0].line, std::string(8, 'x'));
    auto refused = read_all(std::string(9, 'x') + "\n", 8);
    EXPECT_EQ(refused.front().status, LineReader::Status::too_long);
    // Without an ending in sight the reader stops as soon as the limit is passed.
    auto endless = read_all(std::string(20000, 'x'), 64);
    EXPECT_EQ(endless.front().status, LineReader::Status::too_long);
}
