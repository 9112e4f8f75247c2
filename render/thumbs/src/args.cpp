#include "qm/thumbs/args.hpp"

namespace qm::thumbs {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

PageList parse_page_list(std::string_view text) {
    if (text == "*") return AllPages{};
    std::vector<std::uint32_t> pages;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        auto entry = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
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

namespace {

// Unicode white space that can appear in UTF-8 text; the ASCII ones first.
bool strip_space_prefix(std::string_view& s, bool from_front) {
    static constexpr std::string_view multi[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    if (s.empty()) return false;
    char c = from_front ? s.front() : s.back();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        from_front ? s.remove_prefix(1) : s.remove_suffix(1);
        return true;
    }
    for (auto m : multi) {
        if (from_front ? s.starts_with(m) : s.ends_with(m)) {
            from_front ? s.remove_prefix(m.size()) : s.remove_suffix(m.size());
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::uint32_t> parse_page_line(std::string_view line) {
    while (strip_space_prefix(line, true)) {
    }
    while (strip_space_prefix(line, false)) {
    }
    if (line.empty()) return std::nullopt;
    return parse_u32(line);
}

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace qm::thumbs
