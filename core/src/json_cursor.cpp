/*
 * Reads JSON text with a cursor that moves forward through s_ and checks the grammar as it goes. A
 * caller enters a container, asks next_member or next_element before each entry, reads the entry
 * with one of the parse methods or skip_value, and leaves the container at the end. Errors go
 * through fail, which the code relies on not to return. Numbers are only delimited here and handed
 * on as text tokens.
 */
#include "json_text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace qm::core::json {

std::string located(std::string_view text, const std::string& message, size_t pos) {
    pos = std::min(pos, text.size());
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < pos; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return fmt::format("{} at line {} column {}", message, line, pos - line_start);
}

void Cursor::skip_ws() {
    while (pos_ < s_.size()) {
        char c = s_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

char Cursor::peek() {
    skip_ws();
    // The zero character stands for the end of input, so a NUL byte in the text is treated as the
    // end too.
    return at_end() ? '\0' : s_[pos_];
}

void Cursor::expect(char c, const char* what) {
    char got = peek();
    if (got == '\0') fail(fmt::format("EOF while parsing {}", what));
    if (got != c) fail(fmt::format("expected `{}`", c));
    ++pos_;
}

void Cursor::enter(char open) {
    expect(open, open == '{' ? "an object" : "a list");
    // Bounds the recursion of skip_value, so deeply nested input ends in an error instead of
    // exhausting the stack. Each enter needs a matching leave.
    if (++depth_ > max_depth) fail("recursion limit exceeded");
}

// The caller keeps first, set to true before the first call. True means the cursor stands on the
// opening quote of a key; false means the closing brace has been consumed.
bool Cursor::next_member(bool& first) {
    char c = peek();
    if (c == '\0') fail("EOF while parsing an object");
    if (first) {
        first = false;
        if (c == '}') {
            ++pos_;
            return false;
        }
    } else if (c == '}') {
        ++pos_;
        return false;
    } else if (c == ',') {
        ++pos_;
        c = peek();
        // Checked after the comma, so {"a":1,} is refused although a brace would be valid in place
        // of the comma.
        if (c == '}') fail("trailing comma");
        if (c == '\0') fail("EOF while parsing an object");
    } else {
        fail("expected `,` or `}`");
    }
    if (c != '"') fail("key must be a string");
    return true;
}

// Same protocol as next_member, but on true the cursor stands on whatever begins the element, and
// checking it is left to the value parser.
bool Cursor::next_element(bool& first) {
    char c = peek();
    if (c == '\0') fail("EOF while parsing a list");
    if (first) {
        first = false;
        if (c == ']') {
            ++pos_;
            return false;
        }
        return true;
    }
    if (c == ']') {
        ++pos_;
        return false;
    }
    if (c != ',') fail("expected `,` or `]`");
    ++pos_;
    c = peek();
    if (c == ']') fail("trailing comma");
    if (c == '\0') fail("EOF while parsing a list");
    return true;
}

unsigned Cursor::read_hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
        if (at_end()) fail("EOF while parsing a string");
        char c = s_[pos_++];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else fail("invalid escape");
        // The first digit is the most significant: 00e9 gives 14 * 16 + 9 = 233.
        v = v * 16 + d;
    }
    return v;
}

void Cursor::append_hex4_code(std::string& out) {
    unsigned c = read_hex4();
    if (c >= 0xDC00 && c <= 0xDFFF) fail("lone trailing surrogate in hex escape");
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (s_.substr(pos_, 2) != "\\u") fail("lone leading surrogate in hex escape");
        pos_ += 2;
        unsigned lo = read_hex4();
        if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
    }
    append_utf8(out, c);
}

void Cursor::parse_escape(std::string& out) {
    if (at_end()) fail("EOF while parsing a string");
    char c = s_[pos_++];
    switch (c) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': append_hex4_code(out); break;
    default: fail("invalid escape");
    }
}

std::string Cursor::parse_string() {
    expect('"', "a string");
    std::string out;
    for (;;) {
        if (at_end()) fail("EOF while parsing a string");
        auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c == '\\') {
            ++pos_;
            parse_escape(out);
        } else if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos_;
        } else {
            // Bytes from 0x80 up are copied as whole sequences, so the result holds valid UTF-8
            // only.
            size_t n = utf8_sequence_length(s_, pos_);
            if (n == 0) fail("invalid UTF-8 in string");
            out.append(s_.substr(pos_, n));
            pos_ += n;
        }
    }
}

std::string Cursor::parse_key() {
    std::string k = parse_string();
    expect(':', "an object");
    return k;
}

NumberToken Cursor::parse_number() {
    skip_ws();
    size_t start = pos_;
    NumberToken t;
    auto digit = [&] { return !at_end() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (!at_end() && s_[pos_] == '-') {
        t.negative = true;
        ++pos_;
    }
    if (!digit()) fail("invalid number");
    // A leading zero stands alone: for 012 the token is 0, and 12 is left for the caller's next
    // read to reject.
    if (s_[pos_] == '0') ++pos_;
    else
        while (digit()) ++pos_;
    if (!at_end() && s_[pos_] == '.') {
        t.integer = false;
        ++pos_;
        if (!digit()) fail("invalid number");
        while (digit()) ++pos_;
    }
    if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        // An exponent also clears the integer flag, so 1e3 is not an integer token even though its
        // value is whole.
        t.integer = false;
        ++pos_;
        if (!at_end() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (!digit()) fail("invalid number");
        while (digit()) ++pos_;
    }
    t.text = s_.substr(start, pos_ - start);
    return t;
}

// Matches the word only and does not look at the byte after it; in truex the x is left for the
// next read.
void Cursor::parse_literal(std::string_view word) {
    skip_ws();
    if (s_.substr(pos_, word.size()) != word) {
        // Stop on the first byte that differs.
        size_t k = 0;
        while (pos_ + k < s_.size() && k < word.size() && s_[pos_ + k] == word[k]) ++k;
        pos_ += k;
        if (at_end()) fail("EOF while parsing a value");
        fail("expected ident");
    }
    pos_ += word.size();
}

// Consumes one value of any type and discards it, with the same checks as a real read, so
// malformed text is refused even in parts that are not used.
void Cursor::skip_value() {
    switch (peek()) {
    case '{': {
        enter('{');
        std::set<std::string, std::less<>> keys;
        bool first = true;
        while (next_member(first)) {
            std::string k = parse_key();
            if (!keys.insert(k).second) fail(fmt::format("duplicate field `{}`", k));
            skip_value();
        }
        leave();
        return;
    }
    case '[': {
        enter('[');
        bool first = true;
        while (next_element(first)) skip_value();
        leave();
        return;
    }
    case '"': parse_string(); return;
    case 't': parse_literal("true"); return;
    case 'f': parse_literal("false"); return;
    case 'n': parse_literal("null"); return;
    case '\0': fail("EOF while parsing a value");
    default:
        if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) {
            parse_number();
            return;
        }
        fail("expected value");
    }
}

// Words the next value for use in a message. Scalars are consumed, while for an object or a list
// the cursor stays on the opening bracket.
std::string Cursor::describe_next() {
    switch (peek()) {
    case '{': return "map";
    case '[': return "sequence";
    case '"': {
        std::string s = parse_string();
        std::string quoted;
        append_string(quoted, s);
        return "string " + quoted;
    }
    case 't': parse_literal("true"); return "boolean `true`";
    case 'f': parse_literal("false"); return "boolean `false`";
    case 'n': parse_literal("null"); return "null";
    case '\0': fail("EOF while parsing a value");
    default:
        if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) {
            NumberToken t = parse_number();
            return fmt::format("{} `{}`", t.integer ? "integer" : "floating point", t.text);
        }
        fail("expected value");
    }
}

} // namespace qm::core::json
