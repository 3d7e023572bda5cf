// The expressions and statements inside the tags of a template, in the
// syntax of the common Python template tools:
//
//   names               ФИО  row  loop            (letters of any script, digits, "_")
//   attribute and item  row.ФИО  row["ФИО"]  items[0]  loop.index
//   literals            'text'  "text"  12  1.5  true  false  none  [a, b]
//   operators           == != < > <= >= in  not in  ~ (joins texts)  and or not  ( )
//   filters             x|default('-')  |upper |lower |title |trim |replace('a', 'b')
//                       |length |join(', ')
//
// Statements: "if EXPR", "elif EXPR", "else", "endif", "for NAME in EXPR",
// "endfor" (with "else" for an empty loop).
//
// Parsing and evaluation throw Fault; the template turns it into a status.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/docx/docx_value.h"

namespace veltara::docx::expr {

// A tag that cannot be read, or a value it cannot use.
class Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Expr;
struct ExprDeleter {
    void operator()(Expr* e) const;
};
using ExprPtr = std::unique_ptr<Expr, ExprDeleter>;

// The names in force while a template renders: the loop variables (innermost
// last) over the context.
struct Scope {
    const Map* globals = nullptr;
    std::vector<std::pair<std::string_view, const Value*>> locals;
    const Value* lookup(std::string_view name) const;
};

ExprPtr parse_expression(std::string_view text);

// The value of the expression. Names and items are given by reference where
// they exist in the scope; computed values are put into `scratch`.
const Value& evaluate(const Expr& e, const Scope& scope, Value& scratch);

// True when the expression is a bare name (printed without evaluation).
const std::string* bare_name(const Expr& e);

struct Statement {
    enum class Kind { If, Elif, Else, EndIf, For, EndFor };
    Kind kind = Kind::If;
    ExprPtr expr;     // If, Elif: the condition; For: the sequence
    std::string var;  // For: the loop variable
};

Statement parse_statement(std::string_view text);

// The sequence a for loop walks: list items, map keys, the characters of a text.
List iteration_items(const Value& v, const std::string& what);

}  // namespace veltara::docx::expr
