/*
 * Turns PO text into the lookup table in one forward pass over its lines. Each line loses its
 * leading white space and is routed by its keyword, and quoted parts are decoded by
 * unquote_po_string and gathered in an id and a text. A blank line, the next msgid or the end of
 * the input stores the pair. Nothing is reported: a line that fits no form is skipped, and a
 * malformed string decodes as empty.
 */
#include "qm/i18n/catalogue.hpp"

namespace qm::i18n {
namespace {

// ASCII white space plus the Unicode spaces a hand-edited catalogue may carry
// at a line start (NBSP, the U+2000 block, ideographic space...).
size_t leading_space_bytes(std::string_view s)
{
    // Works on UTF-8 bytes, so a multi-byte space is matched whole. The size tests come before the
    // later bytes are read; a sequence cut short by the end of the view counts as text.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == 0xC2 && i + 1 < s.size() &&
                   (static_cast<unsigned char>(s[i + 1]) == 0xA0 ||
                    static_cast<unsigned char>(s[i + 1]) == 0x85)) {
            i += 2;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   ((static_cast<unsigned char>(s[i + 2]) >= 0x80 &&
                     static_cast<unsigned char>(s[i + 2]) <= 0x8A) ||
                    static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(s[i + 2]) == 0xA9 ||
                    static_cast<unsigned char>(s[i + 2]) == 0xAF)) {
            i += 3;
        } else if (c == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   static_cast<unsigned char>(s[i + 2]) == 0x80) {
            i += 3;
        } else {
            break;
        }
    }
    return i;
}

bool is_blank(std::string_view s) { return leading_space_bytes(s) == s.size(); }

// Strips both ends but knows no Unicode spaces: one left behind the closing quote makes
// unquote_po_string return empty.
std::string_view trim_ascii(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string unquote_po_string(std::string_view quoted)
{
    std::string_view s = trim_ascii(quoted);
    // The size test matters for a lone quote, which is front and back at once and would otherwise
    // pass as a pair.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return {};
    std::string out;
    out.reserve(s.size());
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // In "ends\" the backslash sits at size - 2, so i + 2 equals size. Going on would take the
        // closing quote for the escaped character.
        if (i + 2 >= s.size())  // a backslash right before the closing quote ends the string
            break;
        char e = s[++i];
        out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
    }
    return out;
}

TranslationTable parse_catalogue(std::string_view po_text)
{
    // The state says which string a continuation line extends; in none it is dropped.
    enum class State { none, id, text };
    TranslationTable table;
    State state = State::none;
    std::string id, text;
    auto flush = [&] {
        if (!id.empty() && !text.empty())
            table.insert_or_assign(std::move(id), std::move(text));
        // Clearing is needed on both paths: a moved-from string has unspecified content, and half
        // an entry would leak into the next one.
        id.clear();
        text.clear();
    };
    size_t pos = 0;
    while (pos < po_text.size()) {
        size_t end = po_text.find('\n', pos);
        std::string_view line = po_text.substr(pos, end == std::string_view::npos ? std::string_view::npos
                                                                                  : end - pos);
        pos = end == std::string_view::npos ? po_text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (is_blank(line)) {
            flush();
            state = State::none;
            continue;
        }
        line.remove_prefix(leading_space_bytes(line));
        // The trailing space is part of the match, so a bare "msgid" is skipped and leaves the
        // state as it was.
        if (line.starts_with("msgid ")) {
            flush();
            id = unquote_po_string(line.substr(6));
            state = State::id;
        } else if (line.starts_with("msgstr ")) {
            text = unquote_po_string(line.substr(7));
            state = State::text;
        } else if (line.starts_with('"')) {
            if (state == State::id)
                id += unquote_po_string(line);
            else if (state == State::text)
                text += unquote_po_string(line);
        }
    }
    // Stores the last entry when no blank line follows it.
    flush();
    return table;
}

} // namespace qm::i18n
