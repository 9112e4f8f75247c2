/*
 * Pins down the text lines that pass between the manager and the buffer worker: commands one way,
 * replies the other. Tables pair each line with the value it should parse to, and formatted values
 * are parsed again so that writer and reader cannot drift apart. Commands are read leniently, with
 * a bad number becoming 0, while malformed replies are refused outright.
 */
#include "qm/buf/protocol.hpp"
#include "qm/platform/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace qm::buf;

TEST(BufferProtocol, CommandsAreChosenByWordCountAndFirstWord) {
    using C = std::optional<BufferWorkerCommand>;
    // The word count must fit the first letter: three words for B, nine for R, one for Q. Once it
    // fits, a bad number does not reject the line; "B 3 256" still builds page 3, with 0 for the
    // second value.
    struct Case {
        std::string line;
        C command;
    } cases[] = {
        {"B 12 1", BuildCommand{12, 1}},
        {"B   12 \t 1", BuildCommand{12, 1}},
        {"B 12 1\r\n", BuildCommand{12, 1}},
        {"B\xE3\x80\x80" "12\xC2\xA0" "1", BuildCommand{12, 1}}, // ideographic and no-break spaces
        {"B -3 1", BuildCommand{0, 1}},                         // unparsable page: 0
        {"B x 1", BuildCommand{0, 1}},
        {"B +3 2", BuildCommand{3, 2}},
        {"B 3 256", BuildCommand{3, 0}},                        // past a byte: 0
        {"B 4294967296 1", BuildCommand{0, 1}},
        {"R 41 0 0.5 0.5 1 1 512 512", RegionCommand{41, 0, 0.5, 0.5, 1, 1, 512, 512}},
        {"R 18446744073709551615 1 +0.25 .5 1e0 1 10 10",
         RegionCommand{18446744073709551615ull, 1, 0.25, 0.5, 1, 1, 10, 10}},
        {"R 7 0 x 0 1 1 800 600", RegionCommand{7, 0, 0, 0, 1, 1, 800, 600}},
        {"Q", QuitCommand{}},
        {" Q \n", QuitCommand{}},
        {"B 3 1 x", std::nullopt},
        {"b 3 1", std::nullopt},
        {"B 3", std::nullopt},
        {"R 1 2 3", std::nullopt},
        {"Q now", std::nullopt},
        {"q", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_command(c.line), c.command) << '"' << c.line << '"';

    // Checked apart from the table because NaN never equals itself, so comparing whole commands
    // would fail even on a correct parse.
    auto inf = parse_command("R 1 0 inf 0 NaN 1 5 5");
    ASSERT_TRUE(inf);
    const auto& r = std::get<RegionCommand>(*inf);
    EXPECT_TRUE(std::isinf(r.x0));
    EXPECT_TRUE(std::isnan(r.x1));
}

TEST(BufferProtocol, FractionsAreWrittenShortestWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.25, "0.25"}, {1.0, "1"}, {0.0, "0"}, {1.0 / 3.0, "0.3333333333333333"}, {1e-7, "0.0000001"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    // Exact equality is intended: the shortest text must still restore the same double, so 0.1 +
    // 0.2 needs all 17 digits and may not be rounded to 0.3.
    for (const auto& c : cases) {
        EXPECT_EQ(format_fraction(c.value), c.text);
        EXPECT_EQ(qm::platform::parse_real(format_fraction(c.value)), c.value) << c.text;
    }
    // Whatever the manager sends, the worker reads the same doubles back.
    const RegionCommand sent{9, 2, 1.0 / 3.0, 2.0 / 7.0, 0.9999999999999999, 1, 1920, 1080};
    EXPECT_EQ(format_command(sent), "R 9 2 0.3333333333333333 0.2857142857142857 0.9999999999999999 1 1920 1080\n");
    // The formatted line keeps its newline here, so the parser must accept lines exactly as they
    // are sent.
    EXPECT_EQ(parse_command(format_command(sent)), BufferWorkerCommand(sent));
    EXPECT_EQ(format_command(BuildCommand{0, 1}), "B 0 1\n");
    EXPECT_EQ(format_command(QuitCommand{}), "Q\n");
}

TEST(BufferProtocol, RepliesAreWrittenAndRead) {
    struct Case {
        BufferWorkerReply reply;
        std::string line;
    } cases[] = {
        {BuildDone{12, 1, 123456, 80, 41, 3, 24}, "OK 12 1 123456 80 41 3 24\n"},
        {BuildFailed{99999, 1, "không nạp được trang"}, "ERR 99999 1 không nạp được trang\n"},
        {BuildFailed{0, 1, bitmap_no_memory_message(7680, 3840)}, "ERR 0 1 không đủ bộ nhớ cho bitmap 7680x3840\n"},
        {BuildFailed{3, 0, disk_message("No space left on device")}, "ERR 3 0 ghi đĩa: No space left on device\n"},
        {RegionDone{41}, "RG 41 ok\n"},
        {RegionFailed{42, "vùng ngoài giới hạn"}, "RG 42 err vùng ngoài giới hạn\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_reply(c.reply), c.line);
        EXPECT_EQ(parse_reply(c.line), c.reply) << c.line;
    }
    // Blanks around the message are trimmed, but those inside it stay.
    EXPECT_EQ(parse_reply("ERR 2 1   mã hoá tile lỗi \r\n"), BufferWorkerReply(BuildFailed{2, 1, "mã hoá tile lỗi"}));
    // The first two have six and eight numbers where OK takes seven. The 300 does not fit a byte,
    // and here that refuses the reply instead of turning into 0.
    for (const char* bad : {"OK 1 1 2 3 4 5", "OK 1 1 2 3 4 5 6 7", "ERR 1 1", "RG 4", "RG 4 ok now", "RG 4 err",
                            "RG x ok", "OK 1 300 2 3 4 5 6", "hello", ""})
        EXPECT_FALSE(parse_reply(bad)) << bad;
}
