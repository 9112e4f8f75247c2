/*
 * Turns the commands and replies of the buffer worker into single text lines and back again. The
 * first word picks the kind (B, R or Q for a command; OK, ERR or RG for a reply), and the other
 * fields are known only by their position, so a formatter and its parser must change together. The
 * parsers look at the first word and the word count, and return nothing for a line that fits no
 * form. They treat numbers differently: a bad number in a command counts as 0, while one in a
 * reply rejects the line. No state is kept between calls.
 */
#include "qm/buf/protocol.hpp"

#include "qm/platform/parse.hpp"
#include "qm/platform/text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <vector>

namespace qm::buf {

namespace {

// Joins several lambdas into one visitor, so std::visit picks the overload by the type the variant
// holds. A new alternative without a matching lambda then fails to compile.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Levels are bytes: a larger number does not parse and counts as 0.
std::uint8_t parse_level(std::string_view text) {
    auto v = platform::parse_u32(text).value_or(0);
    return v > 255 ? 0 : static_cast<std::uint8_t>(v);
}

// The text after the first `words` words of `line`, trailing white space cut.
std::string_view rest_after(std::string_view line, std::size_t words) {
    // For "ERR 4 2 disk full" and three words, i stops at 7, just past the 2, and the trimmed rest
    // is "disk full". With too few words i stops at the end of the line, where substr still works
    // and gives an empty view. The result points into `line`, so callers copy it.
    std::size_t i = 0;
    for (std::size_t w = 0; w < words; ++w) {
        while (i < line.size()) {
            std::size_t sp = platform::unicode_space_prefix(line.substr(i));
            if (sp == 0) break;
            i += sp;
        }
        while (i < line.size() && platform::unicode_space_prefix(line.substr(i)) == 0) ++i;
    }
    return platform::trim_unicode_space(line.substr(i));
}

} // namespace

// Writes the shortest decimal form that reads back as the same double, without an exponent. The
// longest such text, for a tiny value near 1e-308, takes well over 300 characters, which is why
// the buffer holds 400.
std::string format_fraction(double value) {
    std::array<char, 400> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";
    return std::string(buf.data(), end);
}

std::string format_command(const BufferWorkerCommand& command) {
    return std::visit(Overloaded{
                          [](const BuildCommand& b) { return fmt::format("B {} {}\n", b.page, b.level); },
                          [](const RegionCommand& r) {
                              return fmt::format("R {} {} {} {} {} {} {} {}\n", r.seq, r.page, format_fraction(r.x0),
                                                 format_fraction(r.y0), format_fraction(r.x1), format_fraction(r.y1),
                                                 r.width, r.height);
                          },
                          [](const QuitCommand&) { return std::string("Q\n"); },
                      },
                      command);
}

// The word count must match exactly: "B 3 1" is a build command, but "B 3" and "B 3 1 x" give
// nothing. A number that does not parse leaves the command valid with 0 in that field.
std::optional<BufferWorkerCommand> parse_command(std::string_view line) {
    const auto words = platform::split_unicode_words(line);
    auto u32 = [](std::string_view t) { return platform::parse_u32(t).value_or(0); };
    auto f64 = [](std::string_view t) { return platform::parse_real(t).value_or(0.0); };
    if (words.size() == 1 && words[0] == "Q") return QuitCommand{};
    if (words.size() == 3 && words[0] == "B") return BuildCommand{u32(words[1]), parse_level(words[2])};
    if (words.size() == 9 && words[0] == "R") {
        return RegionCommand{platform::parse_u64(words[1]).value_or(0),
                             u32(words[2]),
                             f64(words[3]),
                             f64(words[4]),
                             f64(words[5]),
                             f64(words[6]),
                             u32(words[7]),
                             u32(words[8])};
    }
    return std::nullopt;
}

std::string format_reply(const BufferWorkerReply& reply) {
    return std::visit(Overloaded{
                          [](const BuildDone& d) {
                              return fmt::format("OK {} {} {} {} {} {} {}\n", d.page, d.level, d.bytes, d.draw_ms,
                                                 d.enc_ms, d.lossy, d.tiles);
                          },
                          [](const BuildFailed& f) { return fmt::format("ERR {} {} {}\n", f.page, f.level, f.message); },
                          [](const RegionDone& d) { return fmt::format("RG {} ok\n", d.seq); },
                          [](const RegionFailed& f) { return fmt::format("RG {} err {}\n", f.seq, f.message); },
                      },
                      reply);
}

// Checks the numbers before it builds a reply, so a level of 256 rejects the line here instead of
// turning into 0 as in parse_level.
std::optional<BufferWorkerReply> parse_reply(std::string_view line) {
    const auto words = platform::split_unicode_words(line);
    if (words.empty()) return std::nullopt;
    auto u32 = [](std::string_view t) { return platform::parse_u32(t); };
    auto u64 = [](std::string_view t) { return platform::parse_u64(t); };
    auto level = [&](std::string_view t) -> std::optional<std::uint8_t> {
        auto v = u32(t);
        if (!v || *v > 255) return std::nullopt;
        return static_cast<std::uint8_t>(*v);
    };
    if (words[0] == "OK" && words.size() == 8) {
        auto page = u32(words[1]);
        auto lv = level(words[2]);
        auto bytes = u64(words[3]), draw = u64(words[4]), enc = u64(words[5]);
        auto lossy = u32(words[6]), tiles = u32(words[7]);
        if (!page || !lv || !bytes || !draw || !enc || !lossy || !tiles) return std::nullopt;
        return BuildDone{*page, *lv, *bytes, *draw, *enc, *lossy, *tiles};
    }
    // Needs at least one word of message after the page and level. The message is cut from the
    // line rather than joined from the words, so the spacing inside it survives.
    if (words[0] == "ERR" && words.size() >= 4) {
        auto page = u32(words[1]);
        auto lv = level(words[2]);
        if (!page || !lv) return std::nullopt;
        return BuildFailed{*page, *lv, std::string(rest_after(line, 3))};
    }
    if (words[0] == "RG" && words.size() >= 3) {
        auto seq = u64(words[1]);
        if (!seq) return std::nullopt;
        // "RG 7 ok" must end there, while "RG 7 err no room" carries free text after its third
        // word.
        if (words.size() == 3 && words[2] == "ok") return RegionDone{*seq};
        if (words.size() >= 4 && words[2] == "err") return RegionFailed{*seq, std::string(rest_after(line, 3))};
    }
    return std::nullopt;
}

std::string bitmap_no_memory_message(std::uint32_t width, std::uint32_t height) {
    return fmt::format("không đủ bộ nhớ cho bitmap {}x{}", width, height);
}

std::string disk_message(std::string_view cause) { return fmt::format("ghi đĩa: {}", cause); }

} // namespace qm::buf
