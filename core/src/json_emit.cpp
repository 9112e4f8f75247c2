/*
 * Builds indented JSON in out_ from calls made in document order. before_value runs ahead of each
 * key, value and opening bracket and settles comma, newline and indent from two pieces of state:
 * stack_, with one entry per open container, and after_key_, which keeps a value on its key's
 * line.
 */
#include "json_text.hpp"

namespace qm::core::json {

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

void Emitter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    if (stack_.back().has_items) out_ += ',';
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
    stack_.back().has_items = true;
}

void Emitter::open(char c) {
    before_value();
    out_ += c;
    stack_.push_back({});
}

void Emitter::close(char c) {
    // An empty container closes on the same line, as {} or []. The entry is popped first so that
    // the bracket lines up with the line that opened it.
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
    after_key_ = true;
}

void Emitter::value_raw(std::string_view text) {
    before_value();
    out_ += text;
}

void Emitter::value_string(std::string_view s) {
    before_value();
    append_string(out_, s);
}
} // namespace qm::core::json
