#pragma once
// Building blocks of the project JSON: number and string forms, the two-space
// layout, and a strict cursor whose errors carry the line and column.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core::json {

inline constexpr size_t max_text_bytes = size_t{64} << 20;
inline constexpr int max_depth = 128;

// Shortest decimal reading back as the same value; plain notation for
// 1e-6 <= |v| < 1e13 (32-bit) or 1e-5 <= |v| < 1e16 (64-bit), else "1.5e+13" style.
// Non-finite values give "null".
std::string format_f32(float v);
std::string format_f64(double v);
void append_string(std::string& out, std::string_view s);

// Valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
// On failure `bad` receives the offset of the first byte of the bad sequence.
bool valid_utf8(std::string_view s, size_t* bad = nullptr);
// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence_length(std::string_view s, size_t i);
void append_utf8(std::string& out, uint32_t code_point);

// Writes values with one member or element per line, two spaces per level.
class Emitter {
public:
    void begin_object();
    void begin_array();
    void end_object();
    void end_array();
    void key(std::string_view k);
    void value_raw(std::string_view text);
    void value_string(std::string_view s);
    void value_bool(bool b) { value_raw(b ? "true" : "false"); }
    void value_null() { value_raw("null"); }
    void value_f32(float v) { value_raw(format_f32(v)); }
    void value_f64(double v) { value_raw(format_f64(v)); }
    template <typename Int>
    void value_int(Int v) { value_raw(std::to_string(v)); }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void open(char c);
    void close(char c);
    struct Level {
        bool has_items = false;
    };
    std::string out_;
    std::vector<Level> stack_;
    bool after_key_ = false;
};

struct Error : std::runtime_error {
    Error(std::string msg, size_t pos) : std::runtime_error(std::move(msg)), pos(pos) {}
    size_t pos;
};

// "<message> at line L column C" for a stop at byte `pos` of `text`.
std::string located(std::string_view text, const std::string& message, size_t pos);

struct NumberToken {
    std::string_view text;
    bool integer = true;  // no fraction and no exponent
    bool negative = false;
};

class Cursor {
public:
    explicit Cursor(std::string_view text) : s_(text) {}
    void skip_ws();
    bool at_end() const { return pos_ >= s_.size(); }
    char peek();  // after skipping white space; '\0' at the end
    size_t pos() const { return pos_; }
    [[noreturn]] void fail(const std::string& message) const { throw Error(message, pos_); }
    [[noreturn]] void fail_at(const std::string& message, size_t pos) const { throw Error(message, pos); }
    void expect(char c, const char* what);
    // Object and array walking. `first` is true before the first member.
    void enter(char open);
    void leave() { --depth_; }
    bool next_member(bool& first);   // false at '}' (consumed)
    bool next_element(bool& first);  // false at ']' (consumed)
    std::string parse_string();
    std::string parse_key();  // string and ':'
    NumberToken parse_number();
    void parse_literal(std::string_view word);
    void skip_value();
    // What kind of value begins here, for messages: "string", "map", ...
    std::string describe_next();

private:
    void parse_escape(std::string& out);
    void append_hex4_code(std::string& out);
    unsigned read_hex4();
    std::string_view s_;
    size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace qm::core::json

namespace qm::core::json {

// The nearest 64-bit value; none when the magnitude is beyond the 64-bit range.
// A magnitude below the smallest subnormal becomes a signed zero.
bool number_to_f64(const NumberToken& t, double& out);
// The nearest 32-bit value; beyond the 32-bit range an infinity, below it a signed zero.
float number_to_f32(const NumberToken& t);
// Integer tokens only: the magnitude, or false when it exceeds 64 bits.
bool integer_magnitude(const NumberToken& t, uint64_t& out);

} // namespace qm::core::json
