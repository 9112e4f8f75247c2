/*
 * Builds a tree of values from JSON text by recursive descent and writes such a tree back. Reading
 * pulls tokens from a cursor that throws at the first mistake, and the public entry turns that
 * into an error string with its place. Members stay in reading order in the tree and are sorted
 * only on output.
 */
#include "json_value.hpp"

#include "json_text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace qm::core::json {
namespace {

Value parse_any(Cursor& c) {
    Value v;
    switch (c.peek()) {
    case '{': {
        v.kind = Value::Kind::Object;
        c.enter('{');
        std::set<std::string, std::less<>> keys;
        bool first = true;
        while (c.next_member(first)) {
            std::string k = c.parse_key();
            // The set only detects repeats, since members is a plain vector. It takes a copy of
            // the key, which leaves k free to be moved below.
            if (!keys.insert(k).second) c.fail(fmt::format("duplicate field `{}`", k));
            Value item = parse_any(c);
            v.members.emplace_back(std::move(k), std::move(item));
        }
        c.leave();
        return v;
    }
    case '[': {
        v.kind = Value::Kind::Array;
        c.enter('[');
        bool first = true;
        while (c.next_element(first)) v.items.push_back(parse_any(c));
        c.leave();
        return v;
    }
    case '"': v.kind = Value::Kind::String; v.s = c.parse_string(); return v;
    case 't': c.parse_literal("true"); v.kind = Value::Kind::Bool; v.b = true; return v;
    case 'f': c.parse_literal("false"); v.kind = Value::Kind::Bool; return v;
    case 'n': c.parse_literal("null"); return v;
    case '\0': c.fail("EOF while parsing a value");
    default: break;
    }
    // peek has already skipped white space, so this is the number's first character, and a range
    // error can point there instead of past the token.
    size_t start = c.pos();
    NumberToken t = c.parse_number();
    if (t.integer) {
        uint64_t mag = 0;
        if (integer_magnitude(t, mag)) {
            // "-0" also lands here and becomes UInt 0.
            if (!t.negative || mag == 0) {
                v.kind = Value::Kind::UInt;
                v.u = mag;
                return v;
            }
            if (mag <= uint64_t{1} << 63) {
                v.kind = Value::Kind::Int;
                // 2^63 does not fit int64_t before the sign is applied, so that one magnitude is
                // mapped directly to INT64_MIN.
                v.i = mag == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(mag);
                return v;
            }
        }
    }
    // Besides fractions and exponents, integers too large for both kinds end here:
    // 18446744073709551616 becomes the nearest double.
    v.kind = Value::Kind::Float;
    if (!number_to_f64(t, v.f)) c.fail_at("number out of range", start);
    return v;
}

void emit(Emitter& e, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Null: e.value_null(); return;
    case Value::Kind::Bool: e.value_bool(v.b); return;
    case Value::Kind::Int: e.value_int(v.i); return;
    case Value::Kind::UInt: e.value_int(v.u); return;
    case Value::Kind::Float: e.value_f64(v.f); return;
    case Value::Kind::String: e.value_string(v.s); return;
    case Value::Kind::Array:
        e.begin_array();
        for (const auto& item : v.items) emit(e, item);
        e.end_array();
        return;
    case Value::Kind::Object: {
        // Sorting pointers avoids copying subtrees and leaves the const value's own order alone.
        // Comparison is by byte, so "Z" comes before "a".
        std::vector<const std::pair<std::string, Value>*> order;
        order.reserve(v.members.size());
        for (const auto& m : v.members) order.push_back(&m);
        std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });
        e.begin_object();
        for (auto* m : order) {
            e.key(m->first);
            emit(e, m->second);
        }
        e.end_object();
        return;
    }
    }
}

} // namespace

// The pointer goes stale once set_member appends, because the vector may reallocate.
const Value* Value::member(std::string_view key) const {
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

// A known key keeps its position and gets the new value. kind is not changed, so the value must
// already be an Object for its members to be written.
void Value::set_member(std::string_view key, Value v) {
    for (auto& m : members)
        if (m.first == key) {
            m.second = std::move(v);
            return;
        }
    members.emplace_back(std::string(key), std::move(v));
}

std::expected<Value, std::string> parse_value(std::string_view text) {
    if (text.size() > max_text_bytes)
        return std::unexpected(std::string("JSON text larger than 64 MiB"));
    Cursor c(text);
    try {
        Value v = parse_any(c);
        // at_end does not skip white space itself; without this call a final newline would count
        // as trailing characters.
        c.skip_ws();
        if (!c.at_end()) c.fail("trailing characters");
        return v;
    } catch (const Error& e) {
        return std::unexpected(located(text, e.what(), e.pos));
    }
}

std::string write_sorted(const Value& v) {
    Emitter e;
    emit(e, v);
    return e.take();
}

} // namespace qm::core::json
