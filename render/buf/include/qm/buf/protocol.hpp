#pragma once
// The lines between the page buffer manager and a buffer worker: commands on
// the worker's standard input, replies on its standard output, UTF-8, one per
// line, words separated by one space when written and by any run of white
// space when read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qm::buf {

// "B {page} {level}": build the tile file of a page at a level.
struct BuildCommand {
    std::uint32_t page = 0;
    std::uint8_t level = 0;
    friend bool operator==(const BuildCommand&, const BuildCommand&) = default;
};
// "R {seq} {page} {x0} {y0} {x1} {y1} {w} {h}": a rectangle of a page, in
// fractions of the page, drawn at w x h pixels into "r{seq}.raw".
struct RegionCommand {
    std::uint64_t seq = 0;
    std::uint32_t page = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const RegionCommand&, const RegionCommand&) = default;
};
// "Q": end the worker.
struct QuitCommand {
    friend bool operator==(const QuitCommand&, const QuitCommand&) = default;
};
using BufferWorkerCommand = std::variant<BuildCommand, RegionCommand, QuitCommand>;

// The line with its "\n".
std::string format_command(const BufferWorkerCommand& command);
// The worker's reading: the word count and the exact first word choose the
// command (nothing for any other line); a number that does not parse counts as 0.
std::optional<BufferWorkerCommand> parse_command(std::string_view line);

// The shortest decimal, without exponent, that reads back as the same double.
std::string format_fraction(double value);

// "OK {page} {level} {bytes} {draw_ms} {enc_ms} {lossy} {tiles}"
struct BuildDone {
    std::uint32_t page = 0;
    std::uint8_t level = 0;
    std::uint64_t bytes = 0;
    std::uint64_t draw_ms = 0;
    std::uint64_t enc_ms = 0;
    std::uint32_t lossy = 0;
    std::uint32_t tiles = 0;
    friend bool operator==(const BuildDone&, const BuildDone&) = default;
};
// "ERR {page} {level} {message}"
struct BuildFailed {
    std::uint32_t page = 0;
    std::uint8_t level = 0;
    std::string message;
    friend bool operator==(const BuildFailed&, const BuildFailed&) = default;
};
// "RG {seq} ok"
struct RegionDone {
    std::uint64_t seq = 0;
    friend bool operator==(const RegionDone&, const RegionDone&) = default;
};
// "RG {seq} err {message}"
struct RegionFailed {
    std::uint64_t seq = 0;
    std::string message;
    friend bool operator==(const RegionFailed&, const RegionFailed&) = default;
};
using BufferWorkerReply = std::variant<BuildDone, BuildFailed, RegionDone, RegionFailed>;

// The line with its "\n".
std::string format_reply(const BufferWorkerReply& reply);
// The manager's reading; nothing for a line that is no reply.
std::optional<BufferWorkerReply> parse_reply(std::string_view line);

// The worker's messages (never translated).
inline constexpr std::string_view k_page_not_loaded = "không nạp được trang";
inline constexpr std::string_view k_encode_failed = "mã hoá tile lỗi";
inline constexpr std::string_view k_region_out_of_limits = "vùng ngoài giới hạn";
inline constexpr std::string_view k_region_no_memory = "không đủ bộ nhớ";
std::string bitmap_no_memory_message(std::uint32_t width, std::uint32_t height); // "không đủ bộ nhớ cho bitmap {}x{}"
std::string disk_message(std::string_view cause);                              // "ghi đĩa: {}"

} // namespace qm::buf
