/*
 * Writes and reads JSON text. Emitter builds indented output from calls made in document order,
 * with stack_ recording whether each open container has items and after_key_ marking that the next
 * value belongs on its key's line. Cursor moves pos_ forward over s_, checks grammar and UTF-8 as
 * it goes, and reports errors through fail, which the code relies on not to return. It leaves
 * numbers as text tokens, which the functions at the end turn into a double, a float or an
 * unsigned magnitude.
 */
#include "json_text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <set>

namespace qm::core::json {
namespace {

// Plain notation when lo <= decimal exponent < hi; the exponent is that of the
// shortest decimal, so the range tests the printed value, not the binary one.
template <typename F>
std::string format_shortest(F v, int lo, int hi) {
    // JSON has no spelling for NaN or infinity, so both are written as null.
    if (!std::isfinite(v)) return "null";
    // Zero is handled apart so that its sign survives and it gets the same .0 ending as other
    // whole numbers.
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back to the same F, so a
    // float 0.1 yields 1e-01 and not the longer digits of its double value.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    bool neg = sci.front() == '-';
    if (neg) sci.remove_prefix(1);
    size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits.push_back(c);
    int exp = 0;
    std::string_view es = sci.substr(epos + 1);
    // The plus sign has to go because std::from_chars rejects it; a minus sign is accepted.
    if (!es.empty() && es.front() == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);

    std::string out = neg ? "-" : "";
    if (exp >= lo && exp < hi) {
        if (exp >= 0) {
            // Digits before the point. 2500 has digits 25 and exp 3, so int_len is 4 and two zeros
            // are added before .0; 31.25 has exp 1, so the point goes after 31.
            size_t int_len = static_cast<size_t>(exp) + 1;
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, int_len);
                out += '.';
                out += digits.substr(int_len);
            }
        } else {
            out += "0.";
            // The first digit stands at place -exp after the point, with zeros before it: 0.0075
            // has exp -3 and needs two.
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exp < 0 ? '-' : '+';
        // Printing the parsed number drops the zero padding of to_chars, so 1.5e-07 is written as
        // 1.5e-7.
        out += std::to_string(exp < 0 ? -exp : exp);
    }
    return out;
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_seq_len(std::string_view s, size_t i) {
    // Needs i < s.size(), as the first byte is read without a check. That byte fixes the length
    // and, for some values, a narrower range for the second byte.
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = at(i);
    if (b < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters, so they fall through to
    // the invalid case.
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // Below 0xA0 the second byte would make an overlong form of a character that fits in two
        // bytes.
        if (b == 0xE0) lo = 0xA0;
        // Above 0x9F the sequence would encode a surrogate, U+D800 to U+DFFF, which UTF-8 does not
        // allow.
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        // The lower limit again excludes overlong forms; the upper one for 0xF4 stops at U+10FFFF,
        // the last code point.
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else return 0;
    // A sequence cut off by the end of the text is invalid, and the bytes after the first may be
    // read only once this has passed.
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// Encodes one code point, with six bits in each byte after the first. U+20AC becomes E2 82 AC.
// Surrogates are not checked here; append_hex4_code rejects them before calling.
void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string format_f32(float v) { return format_shortest(v, -6, 13); }
std::string format_f64(double v) { return format_shortest(v, -5, 16); }

void append_string(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Steps from sequence to sequence. On failure bad, which may be null, receives the offset of the
// first byte of the invalid sequence; on success it is left alone. Empty text is valid.
bool valid_utf8(std::string_view s, size_t* bad) {
    size_t i = 0;
    while (i < s.size()) {
        size_t n = utf8_seq_len(s, i);
        if (n == 0) {
            if (bad) *bad = i;
            return false;
        }
        i += n;
    }
    return true;
}

// Runs before each key, value and opening bracket. A value that follows a key needs no separator,
// because the key has already written the comma, newline and indent for the pair.
void Emitter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // At the top level there is no container to separate or indent for.
    if (stack_.empty()) return;
    if (stack_.back().has_items) out_ += ',';
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
    stack_.back().has_items = true;
}

void Emitter::open(char c) {
    before_value();
    out_ += c;
    // The entry is pushed after before_value, which must still see the parent: it puts the comma
    // there and marks the parent as having items.
    stack_.push_back({});
}

void Emitter::close(char c) {
    // Needs an open container. The flag is read before the pop, and the indent uses the depth
    // after it, so the bracket lines up with the line that opened it. An empty container stays on
    // one line.
    bool had = stack_.back().has_items;
    stack_.pop_back();
    if (had) {
        out_ += '\n';
        out_.append(stack_.size() * 2, ' ');
    }
    out_ += c;
}

void Emitter::begin_object() { open('{'); }
void Emitter::begin_array() { open('['); }
void Emitter::end_object() { close('}'); }
void Emitter::end_array() { close(']'); }

void Emitter::key(std::string_view k) {
    before_value();
    append_string(out_, k);
    out_ += ": ";
    // Must be followed by a value or an opening bracket, which clears the flag again.
    after_key_ = true;
}

// The text goes out without quoting or escaping, so the caller has to pass a finished JSON value
// such as a formatted number.
void Emitter::value_raw(std::string_view text) {
    before_value();
    out_ += text;
}

void Emitter::value_string(std::string_view s) {
    before_value();
    append_string(out_, s);
}

std::string located(std::string_view text, const std::string& message, size_t pos) {
    // A position past the end is moved back to the end, which keeps the scan below inside the
    // text.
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

// Skips whitespace and looks at the next byte without consuming it. Zero means the end of input,
// and a NUL byte in the text cannot be told apart from it.
char Cursor::peek() {
    skip_ws();
    return at_end() ? '\0' : s_[pos_];
}

void Cursor::expect(char c, const char* what) {
    // Whitespace before the wanted character is accepted, because peek skips it. The end of input
    // gets its own message, built from what.
    char got = peek();
    if (got == '\0') fail(fmt::format("EOF while parsing {}", what));
    if (got != c) fail(fmt::format("expected `{}`", c));
    ++pos_;
}

void Cursor::enter(char open) {
    expect(open, open == '{' ? "an object" : "a list");
    // Keeps nested input from recursing through skip_value without limit. The count goes down
    // again only if the caller pairs this with leave.
    if (++depth_ > max_depth) fail("recursion limit exceeded");
}

// Drives a loop over an object: the caller starts with first = true and reads a key and a value
// after each true result. On false the closing brace is already consumed.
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
        if (c == '}') fail("trailing comma");
        if (c == '\0') fail("EOF while parsing an object");
    } else {
        fail("expected `,` or `}`");
    }
    // Reached both for the first member and after a comma, so {,} and {1:2} fail here with the
    // same message.
    if (c != '"') fail("key must be a string");
    return true;
}

bool Cursor::next_element(bool& first) {
    char c = peek();
    if (c == '\0') fail("EOF while parsing a list");
    if (first) {
        first = false;
        if (c == ']') {
            ++pos_;
            return false;
        }
        // The first element needs no comma. In [,] the comma is left in place, and the value
        // parser called next refuses it.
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
        // Advances as it reads, so after success the cursor stands just past the fourth digit.
        char c = s_[pos_++];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else fail("invalid escape");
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

// Called with the cursor just past the backslash. Letters outside the JSON set, such as \x, are
// errors and are not copied through.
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
        // The unsigned type matters: with a signed char, bytes of 0x80 and above would be negative
        // and land in the control character branch.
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
            // Takes the whole sequence in one go after validating it, so a malformed one stops the
            // parse instead of reaching the result.
            size_t n = utf8_seq_len(s_, pos_);
            if (n == 0) fail("invalid UTF-8 in string");
            out.append(s_.substr(pos_, n));
            pos_ += n;
        }
    }
}

std::string Cursor::parse_key() {
    std::string k = parse_string();
    // The colon belongs to the key, so on return the cursor is ready for the member's value.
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
    // After a leading 0 no further digits are taken, as JSON forbids them; in 007 the token is 0
    // and the rest is left for the next read.
    if (s_[pos_] == '0') ++pos_;
    else
        while (digit()) ++pos_;
    if (!at_end() && s_[pos_] == '.') {
        t.integer = false;
        ++pos_;
        // At least one digit must follow the point, so 1. is an error; the exponent below has the
        // same rule after its optional sign.
        if (!digit()) fail("invalid number");
        while (digit()) ++pos_;
    }
    if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        t.integer = false;
        ++pos_;
        if (!at_end() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (!digit()) fail("invalid number");
        while (digit()) ++pos_;
    }
    t.text = s_.substr(start, pos_ - start);
    return t;
}

void Cursor::parse_literal(std::string_view word) {
    skip_ws();
    if (s_.substr(pos_, word.size()) != word) {
        // Stop on the first byte that differs.
        size_t k = 0;
        while (pos_ + k < s_.size() && k < word.size() && s_[pos_ + k] == word[k]) ++k;
        pos_ += k;
        // A word cut short by the end of the text, such as tru, is reported as end of input, and a
        // wrong letter as a bad word.
        if (at_end()) fail("EOF while parsing a value");
        fail("expected ident");
    }
    pos_ += word.size();
}

// Reads past one complete value and drops it, recursing into containers. Syntax, nesting depth and
// repeated keys are checked on the way.
void Cursor::skip_value() {
    switch (peek()) {
    case '{': {
        enter('{');
        std::set<std::string, std::less<>> keys;
        bool first = true;
        while (next_member(first)) {
            std::string k = parse_key();
            // The set holds unescaped keys of this object alone, so {"a":{"a":1}} passes and
            // {"a":1,"a":2} fails.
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

std::string Cursor::describe_next() {
    switch (peek()) {
    case '{': return "map";
    case '[': return "sequence";
    case '"': {
        std::string s = parse_string();
        std::string quoted;
        // Escaping the string again keeps control characters and quotes from appearing raw in the
        // message.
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

namespace qm::core::json {
namespace {

// Decimal exponent of the leading non-zero digit (value in [10^e, 10^(e+1))).
long long decimal_magnitude(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    size_t epos = text.find_first_of("eE");
    long long exp = 0;
    if (epos != std::string_view::npos) {
        std::string_view es = text.substr(epos + 1);
        bool neg = false;
        if (!es.empty() && (es.front() == '+' || es.front() == '-')) {
            neg = es.front() == '-';
            es.remove_prefix(1);
        }
        for (char c : es) {
            exp = exp * 10 + (c - '0');
            // A long run of exponent digits would overflow exp; leaving early keeps the sign
            // right, which is what the callers test.
            if (exp > 1'000'000'000LL) break;
        }
        if (neg) exp = -exp;
        text = text.substr(0, epos);
    }
    size_t dot = text.find('.');
    std::string_view int_part = text.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // Leading zeros are skipped: 250e-4 gives 2 - 4 = -2. If there is no non-zero digit before the
    // point, the fraction decides, and 0.05 gives -2.
    for (size_t i = 0; i < int_part.size(); ++i)
        if (int_part[i] != '0') return static_cast<long long>(int_part.size() - i - 1) + exp;
    for (size_t j = 0; j < frac.size(); ++j)
        if (frac[j] != '0') return -static_cast<long long>(j + 1) + exp;
    return 0;
}

} // namespace

bool number_to_f64(const NumberToken& t, double& out) {
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), out);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves out unchanged when the value is out of range and does not say which
        // way. A positive magnitude means too large, which is a failure; otherwise the value was
        // too small and is stored as a signed zero.
        if (decimal_magnitude(t.text) > 0) return false;
        out = t.negative ? -0.0 : 0.0;
    }
    return true;
}

float number_to_f32(const NumberToken& t) {
    float f = 0;
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), f);
    if (r.ec == std::errc::result_out_of_range) {
        // A float overflow gives an infinity here rather than an error, so 1e39 becomes INFINITY
        // and -1e39 its negative.
        if (decimal_magnitude(t.text) > 0) return t.negative ? -INFINITY : INFINITY;
        return t.negative ? -0.0f : 0.0f;
    }
    return f;
}

bool integer_magnitude(const NumberToken& t, uint64_t& out) {
    std::string_view digits = t.text;
    // from_chars takes no minus sign for an unsigned type, so the sign is cut off and the caller
    // applies t.negative. Values above 18446744073709551615 return false.
    if (t.negative) digits.remove_prefix(1);
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return r.ec == std::errc{};
}

} // namespace qm::core::json
