#pragma once
// A generic JSON value, read with the same strict cursor and written with the
// same layout, members in ascending byte order of their keys.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::core::json {

struct Value {
    enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool b = false;
    int64_t i = 0;   // Int: negative integers
    uint64_t u = 0;  // UInt: non-negative integers
    double f = 0;
    std::string s;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    static Value array() { Value v; v.kind = Kind::Array; return v; }
    static Value string(std::string text) { Value v; v.kind = Kind::String; v.s = std::move(text); return v; }
    static Value unsigned_int(uint64_t n) { Value v; v.kind = Kind::UInt; v.u = n; return v; }
    bool is_object() const { return kind == Kind::Object; }
    const Value* member(std::string_view key) const;
    void set_member(std::string_view key, Value v);
};

std::expected<Value, std::string> parse_value(std::string_view text);
std::string write_sorted(const Value& v);

} // namespace qm::core::json
