#pragma once
// The thumbnail worker's command line and the numbers it reads.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::thumbs {

struct AllPages {
    friend bool operator==(AllPages, AllPages) = default;
};
using PageList = std::variant<AllPages, std::vector<std::uint32_t>>;

// "*" alone is every page; otherwise the comma-separated entries that parse,
// in order, duplicates kept.
PageList parse_page_list(std::string_view text);

struct WorkerArgs {
    std::string pdf;
    std::string out_dir;
    std::uint32_t width = 0;
    PageList pages;
};

// The arguments after "--thumb-worker". Nothing when there are fewer than four
// or the width does not parse (the worker then ends with code 1).
std::optional<WorkerArgs> parse_worker_args(std::span<const std::string> args);

// A pipe-mode input line: blanks around it trimmed; nothing for an empty line
// or one that is not a page number.
std::optional<std::uint32_t> parse_page_line(std::string_view line);

} // namespace qm::thumbs
