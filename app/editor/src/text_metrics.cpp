#include "qm/editor/text_metrics.hpp"

#include <string>
#include <vector>

namespace qm::editor {

namespace {

// Unicode scalar values of UTF-8 text (a stray byte counts as one).
std::size_t scalar_count(std::string_view s)
{
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

float measure_text_width(std::string_view utf8, float px, bool)
{
    return 0.55f * px * static_cast<float>(scalar_count(utf8));
}

std::size_t wrap_text_lines(std::string_view utf8, float px, bool bold, float max_width)
{
    std::size_t lines = 0;
    for (const std::string_view para : split(utf8, '\n')) {
        ++lines;
        std::string line;
        for (const std::string_view word : split(para, ' ')) {
            std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
            if (!line.empty() && measure_text_width(candidate, px, bold) > max_width) {
                ++lines;
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
        }
    }
    return lines;
}

} // namespace qm::editor
