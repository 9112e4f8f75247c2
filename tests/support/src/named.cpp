/*
 * Turns a short text spec such as "pages:4" into the bytes of a generated PDF. One static table
 * ties each name to a description, an optional default argument and a function that makes the
 * file. make_named splits the spec at the colon, finds the row and calls its function, while
 * named_fixtures lists the same rows for display. Both read the same table, so a new row becomes
 * usable and listed at once.
 */
#include "qm/fixtures/pdf_fixtures.hpp"

#include "qm/platform/parse.hpp"

#include <functional>

namespace qm::fixtures {
namespace {

// One row of the table. An empty default_arg also means that a spec with a colon is refused for
// this row.
struct Named {
    const char* name;
    const char* description;
    std::optional<int64_t> default_arg; // nothing: takes no argument
    // Every maker has the same signature, so rows without an argument receive a number too and
    // ignore it. Makers that narrow the number to int or uint32_t lose nothing, because make_named
    // caps it at 1,000,000 and the defaults are smaller.
    std::function<std::string(int64_t)> make;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Names should be unique, since make_named stops at the first match.
const std::vector<Named>& table() {
    static const std::vector<Named> t = {
        {"pages", "N numbered A4 pages (default 1)", 1, [](int64_t n) { return pages(int(n)); }},
        {"blank", "N empty A4 pages", 1, [](int64_t n) { return pages(int(n), a4, false); }},
        {"letter", "N numbered Letter pages", 1, [](int64_t n) { return pages(int(n), letter); }},
        {"landscape", "N numbered A4 landscape pages", 1, [](int64_t n) { return pages(int(n), a4_landscape); }},
        {"a3-landscape", "N numbered A3 landscape pages", 1,
         [](int64_t n) { return pages(int(n), a3_landscape); }},
        {"tiny", "one 0.5 x 0.5 pt page", std::nullopt, [](int64_t) { return pages(1, tiny); }},
        {"huge", "one 14400 x 7200 pt page", std::nullopt, [](int64_t) { return pages(1, huge); }},
        {"mixed", "A4, Letter, A4 landscape, tiny, huge", std::nullopt, [](int64_t) { return mixed_sizes(); }},
        {"rotated", "one A4 page with /Rotate DEG (default 90)", 90, [](int64_t d) { return rotated(int(d)); }},
        {"rect", "red rectangle at fractions 0.25..0.75 x 0.5..0.75 of a 400 x 200 pt page, /Rotate DEG", 0,
         [](int64_t d) { return coloured_rect(default_rect, int(d)); }},
        {"geometry",
         "rotated (own and inherited), cropped off a moved origin, reversed, /UserUnit, 10 pt and 14,400 pt pages",
         std::nullopt, [](int64_t) { return odd_geometry(); }},
        {"thin-paths", "one A4 page with exactly N tiny path objects (default 3000)", 3000,
         [](int64_t n) { return thin_paths(int(n)); }},
        {"text", "one A4 page of Helvetica text", std::nullopt, [](int64_t) { return text_page(); }},
        {"image", "one A4 page with a 64 x 48 gradient image", std::nullopt, [](int64_t) { return image_page(); }},
        {"text-image", "text lines and an image on one A4 page", std::nullopt,
         [](int64_t) { return text_and_image_page(); }},
        {"noise", "one A4 page of random noise with seed N (default 1)", 1,
         [](int64_t s) { return noise_page(static_cast<uint32_t>(s)); }},
        {"annot", "one A4 page with a square annotation and its appearance stream", std::nullopt,
         [](int64_t) { return annotated_page(); }},
        {"encrypted-user", "N pages needing the user password (default 2)", 2,
         [](int64_t n) { return user_password_encrypted(int(n)); }},
        {"encrypted-owner", "N pages with an owner password only (default 2)", 2,
         [](int64_t n) { return owner_password_only(int(n)); }},
        {"empty", "a zero-byte file", std::nullopt, [](int64_t) { return empty_file(); }},
        {"five-bytes", "\"%PDF-\" and nothing more", std::nullopt, [](int64_t) { return five_bytes(); }},
        {"garbage", "4096 random bytes with seed N (default 7)", 7,
         [](int64_t s) { return garbage(static_cast<uint32_t>(s)); }},
        {"truncated", "a three-page file cut in half", std::nullopt, [](int64_t) { return truncated(); }},
        {"cut-before-xref", "N numbered pages cut before the cross-reference table (default 2)", 2,
         [](int64_t n) { return cut_before_xref(int(n)); }},
        {"page-twice", "two pages, the first listed twice in the page tree", std::nullopt,
         [](int64_t) { return page_listed_twice(); }},
        {"nested-objstm", "N pages in object streams, two inside a nested one (default 30)", 30,
         [](int64_t n) { return nested_object_streams(int(n)); }},
        {"deep-tree", "one page below N levels of Pages nodes (default 900)", 900,
         [](int64_t n) { return deep_page_tree(int(n)); }},
        {"pages-loop", "a Pages node listing itself and one page", std::nullopt,
         [](int64_t) { return pages_node_containing_itself(); }},
        {"no-pages", "a valid document with an empty page tree", std::nullopt, [](int64_t) { return no_pages(); }},
        {"flate-bomb", "three pages, page 2's contents inflating to 8 GiB", std::nullopt,
         [](int64_t) { return flate_bomb(); }},
        {"res-cycle", "one page whose resources hold a reference cycle and a chain N deep (default 100000)",
         100'000, [](int64_t n) { return resource_cycle_and_chain(int(n)); }},
    };
    return t;
}

} // namespace

// Returns nothing for an unknown name, an unwanted argument or a bad number. For "pages:4" the
// colon is at 5, the name is "pages" and the maker gets 4.
std::optional<std::string> make_named(std::string_view spec) {
    auto colon = spec.find(':');
    // Without a colon, find gives npos and substr takes the whole spec as the name.
    std::string_view name = spec.substr(0, colon);
    for (const auto& entry : table()) {
        if (name != entry.name) continue;
        // Rows that take no argument pass 0 here, which their makers ignore. "rotated" alone
        // passes its default of 90.
        if (colon == std::string_view::npos) return entry.make(entry.default_arg.value_or(0));
        // Any colon is refused for these rows, so both "tiny:3" and "tiny:" give nothing.
        if (!entry.default_arg) return std::nullopt;
        // Everything after the first colon must parse as one number. The tests expect "pages:" and
        // "pages:x" to fail here.
        auto arg = platform::parse_int(spec.substr(colon + 1));
        // Page and object counts are bounded so a typo cannot fill the disk.
        if (!arg || *arg < 0 || *arg > 1'000'000) return std::nullopt;
        // Zero passes the check above, so "pages:0" reaches its maker with n equal to 0.
        return entry.make(*arg);
    }
    return std::nullopt;
}

// Gives names and descriptions in table order, copied into strings that the caller owns.
std::vector<std::pair<std::string, std::string>> named_fixtures() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : table()) out.emplace_back(entry.name, entry.description);
    return out;
}

} // namespace qm::fixtures
