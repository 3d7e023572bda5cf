// The values a template sees: texts (the cells of a row), lists (of row
// maps), maps (a row map: column name to value), numbers, logicals and the
// absent value of a name that is not in the context. They behave as in the
// common Python template tools: an absent value prints as nothing, an empty
// text or list is false, a map iterates over its keys in insertion order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace veltara::docx {

class Value;
class Map;
using List = std::vector<Value>;

class Value {
public:
    enum class Type : std::uint8_t { Undefined, None, Bool, Int, Float, String, List, Map };

    Value() = default;  // undefined
    static Value none() {
        Value v;
        v.v_ = nullptr;
        return v;
    }
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(std::shared_ptr<const List> l) : v_(std::move(l)) {}
    Value(std::shared_ptr<const Map> m) : v_(std::move(m)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool undefined() const { return v_.index() == 0; }
    bool is_string() const { return type() == Type::String; }
    bool is_number() const { return type() == Type::Bool || type() == Type::Int || type() == Type::Float; }

    bool as_bool() const { return std::get<2>(v_); }
    std::int64_t as_int() const { return std::get<3>(v_); }
    double as_float() const { return std::get<4>(v_); }
    const std::string& as_string() const { return std::get<5>(v_); }
    const List& as_list() const { return *std::get<6>(v_); }
    const Map& as_map() const { return *std::get<7>(v_); }
    // A number as a double (logicals as 0 and 1).
    double number() const;

    // Python's truth: absent, none, false, 0, "" and empty lists and maps are false.
    bool truthy() const;
    // The text printed for the value: absent gives "", none "None", logicals
    // "True"/"False", lists and maps as Python writes them.
    std::string text() const;
    // The value inside a list or map as Python writes it (texts quoted).
    std::string repr() const;

private:
    std::variant<std::monostate, std::nullptr_t, bool, std::int64_t, double, std::string, std::shared_ptr<const List>,
                 std::shared_ptr<const Map>>
        v_;
};

// Names to values in insertion order; setting a name again replaces its value in place.
class Map {
public:
    void reserve(std::size_t n) { items_.reserve(n); }
    void set(std::string key, Value value);
    const Value* find(std::string_view key) const;
    const std::vector<std::pair<std::string, Value>>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<std::pair<std::string, Value>> items_;
};

}  // namespace veltara::docx
