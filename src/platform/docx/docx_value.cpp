/*
 * Turns the variant held by a Value into a number, a truth value or Python-style text, and keeps a
 * Map as a plain vector of pairs. Printing recurses: text() calls repr() on the elements of a list
 * or map, and repr() goes back to text() for whatever is not a string.
 */
#include "platform/docx/docx_value.h"

#include <cmath>

#include "core/cell.h"
#include "core/text.h"

namespace veltara::docx {

double Value::number() const {
    switch (type()) {
        case Type::Bool: return as_bool() ? 1 : 0;
        case Type::Int: return static_cast<double>(as_int());
        case Type::Float: return as_float();
        // Strings, lists and maps also give 0, so a caller who must tell them from a real zero
        // asks is_number() first.
        default: return 0;
    }
}

bool Value::truthy() const {
    switch (type()) {
        case Type::Undefined:
        case Type::None: return false;
        case Type::Bool: return as_bool();
        case Type::Int: return as_int() != 0;
        case Type::Float: return as_float() != 0;
        case Type::String: return !as_string().empty();
        case Type::List: return !as_list().empty();
        case Type::Map: return as_map().size() != 0;
    }
    return false;
}

namespace {

std::string float_text(double d) {
    // Settled before the ".0" step below, which would otherwise turn "nan" into "nan.0".
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    std::string s = number_to_text(d);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string Value::text() const {
    switch (type()) {
        case Type::Undefined: return {};
        case Type::None: return "None";
        case Type::Bool: return as_bool() ? "True" : "False";
        case Type::Int: return std::to_string(as_int());
        case Type::Float: return float_text(as_float());
        case Type::String: return as_string();
        case Type::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < as_list().size(); ++i) out += (i ? ", " : "") + as_list()[i].repr();
            return out + "]";
        }
        case Type::Map: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : as_map().items()) {
                out += (first ? "" : ", ") + text::quoted_name(k) + ": " + v.repr();
                first = false;
            }
            return out + "}";
        }
    }
    return {};
}

std::string Value::repr() const { return is_string() ? text::quoted_name(as_string()) : text(); }

// The scan keeps names unique, which lets find() stop at its first match.
void Map::set(std::string key, Value value) {
    for (auto& item : items_)
        if (item.first == key) {
            item.second = std::move(value);
            return;
        }
    items_.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into items_, so a later set() that adds a name can invalidate it.
const Value* Map::find(std::string_view key) const {
    for (const auto& item : items_)
        if (item.first == key) return &item.second;
    return nullptr;
}

}  // namespace veltara::docx
