/*
 * Turns the worker's text inputs, its command-line arguments and its page-number lines, into typed
 * values, with an empty result standing for bad input.
 */
#include "qm/thumbs/args.hpp"

#include "qm/platform/parse.hpp"
#include "qm/platform/text.hpp"

namespace qm::thumbs {

using platform::parse_u32;

PageList parse_page_list(std::string_view text) {
    if (text == "*") return AllPages{};
    std::vector<std::uint32_t> pages;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        auto entry = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // An entry that does not parse is dropped and the others kept; a list with no usable entry
        // gives no pages, not AllPages.
        if (auto p = parse_u32(entry)) pages.push_back(*p);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pages;
}

std::optional<WorkerArgs> parse_worker_args(std::span<const std::string> args) {
    if (args.size() < 3) return std::nullopt;
    auto width = parse_u32(args[2]);
    if (!width || args.size() == 3) return std::nullopt;
    return WorkerArgs{args[0], args[1], *width, parse_page_list(args[3])};
}

// A blank line and an unparsable one look the same to the caller.
std::optional<std::uint32_t> parse_page_line(std::string_view line) {
    line = platform::trim_unicode_space(line);
    if (line.empty()) return std::nullopt;
    return parse_u32(line);
}

} // namespace qm::thumbs
