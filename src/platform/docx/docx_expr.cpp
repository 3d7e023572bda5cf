/*
 * Reads and evaluates small expressions, and statements such as if and for, in the manner of
 * Python. Text goes through Lexer into tokens and through Parser into a tree of Expr nodes;
 * evaluate then walks that tree against a Scope of local names and global data. Results come back
 * by reference: to the tree, to the data, or to a scratch Value that the caller supplies and must
 * keep alive while it uses the result. What cannot be read or computed throws Fault, while a
 * missing name or key gives an undefined value.
 */
#include "platform/docx/docx_expr.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace veltara::docx::expr {

// ---------------------------------------------------------------- lexer

namespace {

// End is a real token at the tail of the list; the parser relies on it as a stop.
enum class Tok { Name, Int, Float, String, Op, End };

// Only the field that fits kind is filled in; the others keep their defaults.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // name, operator, or the string literal's value
    std::int64_t i = 0;
    double f = 0;
};

// Python's str.isspace: the Unicode white space and the separators \x1c-\x1f.
bool is_space(UChar32 c) { return (c >= 0x1c && c <= 0x1f) || c == 0x85 || u_isUWhiteSpace(c); }

bool is_name_start(UChar32 c) { return c == '_' || u_isalpha(c); }

// Digits and combining marks are allowed after the first character only, so 2x is read as the
// number 2 followed by the name x.
bool is_name_char(UChar32 c) {
    if (is_name_start(c) || u_isdigit(c)) return true;
    const auto t = u_charType(c);
    return t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK || t == U_CONNECTOR_PUNCTUATION;
}

// Works on UTF-8 bytes, with pos_ as the offset of the next unread character. The text behind s_
// has to live until run returns; the tokens own their text.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        // Blanks are skipped before the end is tested, so trailing blanks do not ask for one more
        // token.
        for (;;) {
            skip_space();
            if (pos_ >= s_.size()) break;
            out.push_back(next());
        }
        out.push_back(Token{});
        return out;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;

    // Decodes the character at pos_ without moving on and reports its length in bytes. Malformed
    // UTF-8 gives a negative value, and pos_ must lie before the end of the text.
    UChar32 peek(std::size_t* len = nullptr) const {
        std::int32_t i = static_cast<std::int32_t>(pos_);
        UChar32 c;
        U8_NEXT(s_.data(), i, static_cast<std::int32_t>(s_.size()), c);
        if (len) *len = static_cast<std::size_t>(i) - pos_;
        return c;
    }

    void skip_space() {
        while (pos_ < s_.size()) {
            std::size_t len = 0;
            const UChar32 c = peek(&len);
            if (c < 0 || !is_space(c)) return;
            pos_ += len;
        }
    }

    Token next() {
        std::size_t len = 0;
        const UChar32 c = peek(&len);
        // Only ASCII digits begin a number, since number scans for no others. Malformed input has
        // a negative c, matches none of these tests and ends as a Fault in op.
        if (c >= '0' && c <= '9') return number();
        if (c > 0 && is_name_start(c)) return name();
        if (c == '\'' || c == '"') return string(static_cast<char>(c));
        return op();
    }

    Token number() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        bool is_float = false;
        // A point belongs to the number only when a digit follows: 1.5 is one Float, while 1.x
        // gives the Int 1, the operator "." and the name x.
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            is_float = true;
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        Token t;
        const std::string text(s_.substr(start, pos_ - start));
        if (is_float) {
            t.kind = Tok::Float;
            t.f = std::strtod(text.c_str(), nullptr);
        } else {
            t.kind = Tok::Int;
            // On overflow strtoll returns the largest value, which is also a valid number, so
            // errno decides; it is cleared first because an older ERANGE would be taken for this
            // number's. A sign is not part of the token, as minus is an operator.
            errno = 0;
            t.i = std::strtoll(text.c_str(), nullptr, 10);
            if (errno == ERANGE) throw Fault("the number " + text + " is too large");
        }
        return t;
    }

    Token name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            std::size_t len = 0;
            const UChar32 c = peek(&len);
            if (c < 0 || !is_name_char(c)) break;
            pos_ += len;
        }
        return Token{Tok::Name, std::string(s_.substr(start, pos_ - start))};
    }

    // Takes the text up to the matching quote with its escapes resolved; the other kind of quote
    // may stand inside as it is. An unknown escape keeps its backslash, so \d stays two
    // characters.
    Token string(char quote) {
        ++pos_;
        Token t{Tok::String, {}};
        while (pos_ < s_.size() && s_[pos_] != quote) {
            char c = s_[pos_++];
            // An escaped quote is consumed together with its backslash here, so the loop condition
            // does not take it for the closing one.
            if (c == '\\' && pos_ < s_.size()) {
                const char e = s_[pos_++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case '\\': case '\'': case '"': c = e; break;
                    default: t.text.push_back('\\'); c = e; break;
                }
            }
            t.text.push_back(c);
        }
        if (pos_ >= s_.size()) throw Fault("a text in quotes is not closed");
        ++pos_;
        return t;
    }

    Token op() {
        // The first match wins, so two-character operators stand before their one-character
        // beginnings: with "<" first, "<=" would come out as "<" and "=".
        static const char* const kOps[] = {"==", "!=", "<=", ">=", "<", ">", "(", ")", "[", "]",
                                           ".",  ",",  "|",  "~",  "=", "-", "+"};
        for (const char* o : kOps) {
            const std::string_view ov(o);
            if (s_.substr(pos_, ov.size()) == ov) {
                pos_ += ov.size();
                return Token{Tok::Op, std::string(ov)};
            }
        }
        // Measures the whole character, so that the message shows a letter of several bytes
        // complete.
        std::size_t len = 1;
        peek(&len);
        throw Fault("unexpected character '" + std::string(s_.substr(pos_, std::max<std::size_t>(len, 1))) + "'");
    }
};

}  // namespace

// ---------------------------------------------------------------- tree

struct Expr {
    // The kind fixes the number of args: one for Attr, Not and Neg, two for Item, And, Or and
    // Concat, any number for ListLit, and one more than ops for Compare.
    enum class Kind { Literal, Name, Attr, Item, Filter, Not, Neg, And, Or, Compare, Concat, ListLit };
    Kind kind = Kind::Literal;
    Value literal;
    std::string name;                 // Name, Attr, Filter
    std::vector<ExprPtr> args;        // operands; Filter: the value, then its positional arguments
    std::vector<std::string> ops;     // Compare: the operators between args
    std::vector<std::pair<std::string, ExprPtr>> kwargs;  // Filter: named arguments
};

// Defined after Expr, since delete needs the complete type to destroy its members.
void ExprDeleter::operator()(Expr* e) const { delete e; }

namespace {

ExprPtr make(Expr::Kind k) {
    ExprPtr e(new Expr);
    e->kind = k;
    return e;
}

// Recursive descent with one method per level of precedence, loosest first: or, and, not,
// comparison, ~, sign, then attributes, indexes and filters. A method returns the tree of what it
// took and leaves i_ on the first token it did not use. After a Fault the parser is not to be used
// further, as depth_ is not wound back.
class Parser {
public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    // Tokens left over after a full expression are an error, so "a b" is refused rather than read
    // as a.
    ExprPtr whole_expression() {
        ExprPtr e = expression();
        expect_end();
        return e;
    }

    const Token& peek() const { return t_[i_]; }
    bool at_end() const { return peek().kind == Tok::End; }
    void expect_end() const {
        if (!at_end()) throw Fault("unexpected '" + describe(peek()) + "'");
    }
    bool is_name(std::string_view n) const { return peek().kind == Tok::Name && peek().text == n; }
    bool is_op(std::string_view o) const { return peek().kind == Tok::Op && peek().text == o; }
    // The End token is handed out but not stepped over, so peek stays in range however often take
    // is called.
    Token take() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }
    // Checks only the kind, so words like in or for pass here: x.for is a valid attribute, while a
    // plain for is refused by name_or_constant.
    std::string take_name(const char* what) {
        if (peek().kind != Tok::Name) throw Fault(std::string("expected ") + what);
        return take().text;
    }
    void expect_op(std::string_view o) {
        if (!is_op(o)) throw Fault("expected '" + std::string(o) + "'");
        take();
    }

    // Limits nesting, as each level takes stack space. The outermost call is level 1, so 63 nested
    // brackets still parse and the 64th gives a Fault.
    ExprPtr expression() {
        if (++depth_ > kMaxDepth) throw Fault("the expression nests too deeply");
        ExprPtr e = or_expr();
        --depth_;
        return e;
    }

private:
    static constexpr std::size_t kMaxDepth = 64;
    std::vector<Token> t_;
    std::size_t i_ = 0;
    std::size_t depth_ = 0;

    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Tok::Int: return std::to_string(t.i);
            case Tok::Float: return std::to_string(t.f);
            case Tok::End: return "end";
            default: return t.text;
        }
    }

    // Builds left-associative trees: "a or b or c" becomes "(a or b) or c", each round making the
    // tree so far the left operand. next is the rule of the next tighter level.
    ExprPtr binary_chain(Expr::Kind kind, const char* word, ExprPtr (Parser::*next)()) {
        ExprPtr left = (this->*next)();
        while (is_name(word)) {
            take();
            ExprPtr e = make(kind);
            e->args.push_back(std::move(left));
            e->args.push_back((this->*next)());
            left = std::move(e);
        }
        return left;
    }

    ExprPtr or_expr() { return binary_chain(Expr::Kind::Or, "or", &Parser::and_expr); }
    ExprPtr and_expr() { return binary_chain(Expr::Kind::And, "and", &Parser::not_expr); }

    // Binds looser than a comparison and tighter than and: "not a == b" means "not (a == b)".
    ExprPtr not_expr() {
        if (is_name("not")) {
            take();
            ExprPtr e = make(Expr::Kind::Not);
            e->args.push_back(guarded(&Parser::not_expr));
            return e;
        }
        return compare();
    }

    // A rule that calls itself, under the same depth limit as nested expressions.
    ExprPtr guarded(ExprPtr (Parser::*rule)()) {
        if (++depth_ > kMaxDepth) throw Fault("the expression nests too deeply");
        ExprPtr e = (this->*rule)();
        --depth_;
        return e;
    }

    // The comparison operator at the current token, taken; "" when none.
    std::string compare_op() {
        // Whole tokens are compared here, so the order of this list does not matter as it does in
        // the lexer.
        for (const char* o : {"==", "!=", "<=", ">=", "<", ">"})
            if (is_op(o)) return take().text;
        if (is_name("in")) {
            take();
            return "in";
        }
        // Looking one token ahead stays in bounds: the current token is a Name, so at least End
        // follows. A not without in is left in place.
        if (is_name("not") && t_[i_ + 1].kind == Tok::Name && t_[i_ + 1].text == "in") {
            take();
            take();
            return "not in";
        }
        return {};
    }

    // A chain such as 1 < x < 10 becomes one node with the args 1, x and 10 and the ops "<" and
    // "<"; without an operator the operand is returned bare.
    ExprPtr compare() {
        ExprPtr first = concat();
        std::string op = compare_op();
        if (op.empty()) return first;
        ExprPtr e = make(Expr::Kind::Compare);
        e->args.push_back(std::move(first));
        while (!op.empty()) {
            e->ops.push_back(op);
            e->args.push_back(concat());
            op = compare_op();
        }
        return e;
    }

    // The operands come from unary, which reads their filters too: "a ~ b|upper" joins a with the
    // upper case of b.
    ExprPtr concat() {
        ExprPtr left = unary();
        while (is_op("~")) {
            take();
            ExprPtr e = make(Expr::Kind::Concat);
            e->args.push_back(std::move(left));
            e->args.push_back(unary());
            left = std::move(e);
        }
        return left;
    }

    // The minus covers the suffixes to its right, so "-items|length" negates the length. A leading
    // plus leaves no node in the tree.
    ExprPtr unary() {
        if (is_op("-")) {
            take();
            ExprPtr e = make(Expr::Kind::Neg);
            e->args.push_back(guarded(&Parser::unary));
            return e;
        }
        if (is_op("+")) take();
        return postfix();
    }

    // Each suffix wraps what was read so far, so they apply from left to right: "a.b[0]|upper" is
    // a filter over an item of an attribute.
    ExprPtr postfix() {
        ExprPtr e = primary();
        for (;;) {
            if (is_op(".")) {
                take();
                ExprPtr a = make(Expr::Kind::Attr);
                if (peek().kind == Tok::Int) {  // items.0, as the Python tools allow
                    ExprPtr key = make(Expr::Kind::Literal);
                    key->literal = Value(take().i);
                    // With the number as a literal key the node becomes an Item, so items.0 is
                    // evaluated exactly like items[0].
                    a->kind = Expr::Kind::Item;
                    a->args.push_back(std::move(e));
                    a->args.push_back(std::move(key));
                } else {
                    a->name = take_name("a name after '.'");
                    a->args.push_back(std::move(e));
                }
                e = std::move(a);
            } else if (is_op("[")) {
                take();
                ExprPtr a = make(Expr::Kind::Item);
                a->args.push_back(std::move(e));
                a->args.push_back(expression());
                expect_op("]");
                e = std::move(a);
            } else if (is_op("|")) {
                take();
                e = filter(std::move(e));
            } else {
                return e;
            }
        }
    }

    // The filtered value is args[0] and the written arguments start at args[1]; eval_filter counts
    // on that. A comma before the closing bracket is accepted, and an empty pair of brackets is
    // the same as none.
    ExprPtr filter(ExprPtr value) {
        ExprPtr f = make(Expr::Kind::Filter);
        f->name = take_name("a filter name after '|'");
        f->args.push_back(std::move(value));
        if (!is_op("(")) return f;
        take();
        while (!is_op(")")) {
            // A name followed by a single "=" is a named argument; "==" is a token of its own, so
            // in f(a == b) the comparison stays positional.
            if (peek().kind == Tok::Name && t_[i_ + 1].kind == Tok::Op && t_[i_ + 1].text == "=") {
                std::string key = take().text;
                take();
                f->kwargs.emplace_back(std::move(key), expression());
            } else {
                if (!f->kwargs.empty()) throw Fault("a positional argument after a named one");
                f->args.push_back(expression());
            }
            if (!is_op(",")) break;
            take();
        }
        expect_op(")");
        return f;
    }

    ExprPtr literal(Value v) {
        ExprPtr e = make(Expr::Kind::Literal);
        e->literal = std::move(v);
        return e;
    }

    ExprPtr primary() {
        const Token& t = peek();
        switch (t.kind) {
            case Tok::Int: return literal(Value(take().i));
            case Tok::Float: return literal(Value(take().f));
            case Tok::String: {
                std::string s = take().text;
                // Adjacent literals join, as in Python.
                while (peek().kind == Tok::String) s += take().text;
                return literal(Value(std::move(s)));
            }
            case Tok::Name: return name_or_constant();
            case Tok::Op:
                // Brackets leave no node of their own; the grouping lives in the shape of the
                // tree.
                if (is_op("(")) {
                    take();
                    ExprPtr e = expression();
                    expect_op(")");
                    return e;
                }
                if (is_op("[")) return list_literal();
                throw Fault("unexpected '" + t.text + "'");
            case Tok::End: throw Fault("an expression is missing");
        }
        throw Fault("an expression is missing");
    }

    // Constants are known in lower case and in Python's spelling. Refusing the reserved words
    // makes a misplaced one, as in "a and or b", an error at that word instead of a lookup of an
    // undefined name.
    ExprPtr name_or_constant() {
        static const char* const kReserved[] = {"and", "or", "not", "in", "if", "else", "elif", "for", "is"};
        std::string n = take().text;
        if (n == "true" || n == "True") return literal(Value(true));
        if (n == "false" || n == "False") return literal(Value(false));
        if (n == "none" || n == "None") return literal(Value::none());
        for (const char* r : kReserved)
            if (n == r) throw Fault("unexpected '" + n + "'");
        ExprPtr e = make(Expr::Kind::Name);
        e->name = std::move(n);
        return e;
    }

    // "[]" is an empty list and "[1, 2,]" has two items: after a comma the loop looks for the
    // closing bracket again.
    ExprPtr list_literal() {
        take();
        ExprPtr e = make(Expr::Kind::ListLit);
        while (!is_op("]")) {
            e->args.push_back(expression());
            if (!is_op(",")) break;
            take();
        }
        expect_op("]");
        return e;
    }
};

// ---------------------------------------------------------------- evaluation

const Value kUndefined;

// Being noreturn, it lets functions with a result end in it without a return statement.
[[noreturn]] void type_fault(const std::string& what) { throw Fault(what); }

const char* type_name(const Value& v) {
    switch (v.type()) {
        case Value::Type::Undefined: return "undefined";
        case Value::Type::None: return "none";
        case Value::Type::Bool: return "bool";
        case Value::Type::Int: return "int";
        case Value::Type::Float: return "float";
        case Value::Type::String: return "str";
        case Value::Type::List: return "list";
        case Value::Type::Map: return "dict";
    }
    return "value";
}

// Python's a == b for our values.
bool equal(const Value& a, const Value& b) {
    // Numbers are compared by value whatever their type, so 1 == 1.0 holds. Other values of
    // different types are unequal and no error: "1" == 1 is false.
    if (a.is_number() && b.is_number()) return a.number() == b.number();
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::Undefined:
        case Value::Type::None: return true;
        case Value::Type::String: return a.as_string() == b.as_string();
        case Value::Type::List: {
            const List &x = a.as_list(), &y = b.as_list();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!equal(x[i], y[i])) return false;
            return true;
        }
        case Value::Type::Map: return &a.as_map() == &b.as_map();
        default: return false;
    }
}

// Python's ordering: numbers with numbers, texts with texts (by code point).
int order(const Value& a, const Value& b, const std::string& op) {
    if (a.is_number() && b.is_number()) return a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
    // Comparing UTF-8 byte by byte gives the order of the code points, so nothing is decoded. A
    // text against a number ends in the Fault below, unlike in equal.
    if (a.is_string() && b.is_string()) return a.as_string().compare(b.as_string()) < 0 ? -1 : (a.as_string() == b.as_string() ? 0 : 1);
    type_fault("'" + op + "' cannot compare " + type_name(a) + " with " + type_name(b));
}

// Searches a text for a substring, a list for an equal item and a map for a key. A key that is no
// text is simply not found in a map, whereas a non-text looked for in a text is a Fault; the empty
// text is found in any text.
bool contains(const Value& container, const Value& item) {
    switch (container.type()) {
        case Value::Type::String:
            if (!item.is_string()) type_fault("'in <string>' requires a string on the left");
            return container.as_string().find(item.as_string()) != std::string::npos;
        case Value::Type::List:
            for (const auto& v : container.as_list())
                if (equal(v, item)) return true;
            return false;
        case Value::Type::Map: return item.is_string() && container.as_map().find(item.as_string()) != nullptr;
        default: type_fault(std::string("'in' needs a text, list or map, not ") + type_name(container));
    }
}

// order is asked only after the equality and membership operators are dealt with, because it
// faults on types they accept. The last return serves ">=", the one operator of compare_op left by
// then.
bool compare_one(const Value& a, const std::string& op, const Value& b) {
    if (op == "==") return equal(a, b);
    if (op == "!=") return !equal(a, b);
    if (op == "in") return contains(b, a);
    if (op == "not in") return !contains(b, a);
    const int c = order(a, b, op);
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    return c >= 0;
}

// ---------------------------------------------------------------- filters

using icu::UnicodeString;

std::string utf8(const UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Full case mapping with no language rules, as Python's str.upper and str.lower.
std::string upper(const std::string& s) { return utf8(UnicodeString::fromUTF8(s).toUpper(icu::Locale::getRoot())); }
std::string lower(const std::string& s) { return utf8(UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot())); }

// Counts characters, not bytes: "Май" gives 3 although it takes 6 bytes.
std::int64_t code_points(const std::string& s) { return UnicodeString::fromUTF8(s).countChar32(); }

// Splits a text into its code points, each as UTF-8.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        const std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i on by at least one byte even over malformed input, so the loop ends, and
        // the pieces joined give the text again.
        U8_NEXT(s.data(), i, n, c);
        out.push_back(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

bool is_space_text(const std::string& ch) {
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(ch.data(), i, static_cast<std::int32_t>(ch.size()), c);
    return c >= 0 && is_space(c);
}

// Strips at both ends, not inside. A text in chars is a set of characters, not a word: "abcba"
// with "ab" gives "c". Any other value, such as the none of a missing argument, means white space.
std::string trim(const std::string& s, const Value& chars) {
    auto chs = characters(s);
    std::vector<std::string> strip;
    if (chars.is_string()) strip = characters(chars.as_string());
    auto stripped = [&](const std::string& ch) {
        if (chars.is_string()) return std::find(strip.begin(), strip.end(), ch) != strip.end();
        return is_space_text(ch);
    };
    std::size_t b = 0, e = chs.size();
    while (b < e && stripped(chs[b])) ++b;
    while (e > b && stripped(chs[e - 1])) --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i) out += chs[i];
    return out;
}

// Words begin after a run of "-", white space, "(", "{", "[" or "<"; each
// word gets its first letter in upper case and the rest in lower case.
std::string title(const std::string& s) {
    std::string out, word;
    auto flush = [&] {
        // Two separators in a row flush with no word collected, and chs[0] below needs at least
        // one character.
        if (word.empty()) return;
        const auto chs = characters(word);
        std::string rest;
        for (std::size_t i = 1; i < chs.size(); ++i) rest += chs[i];
        out += upper(chs[0]) + lower(rest);
        word.clear();
    };
    // In "иван-пЕТРОВ" the "-" flushes "Иван" and is copied itself; the flush after the loop adds
    // "Петров", which no separator follows.
    for (const auto& ch : characters(s)) {
        const bool sep = ch == "-" || ch == "(" || ch == "{" || ch == "[" || ch == "<" || is_space_text(ch);
        if (sep) {
            flush();
            out += ch;
        } else {
            word += ch;
        }
    }
    flush();
    return out;
}

// A count below 0 means no limit. Only the source text is searched, so inserted text is not
// replaced again: in "aaa", replacing "aa" by "b" gives "ba".
std::string replace_all(const std::string& s, const std::string& from, const std::string& to, std::int64_t count) {
    std::string out;
    if (from.empty()) {
        // Python puts the new text between every character and at both ends.
        const auto chs = characters(s);
        // With "ab" and "-" the result is "-a-b-"; a count of 2 is used up after the second
        // insertion and gives "-a-b".
        std::int64_t done = 0;
        for (const auto& ch : chs) {
            if (count < 0 || done < count) {
                out += to;
                ++done;
            }
            out += ch;
        }
        if (count < 0 || done < count) out += to;
        return out;
    }
    std::size_t pos = 0;
    std::int64_t done = 0;
    for (;;) {
        // Once the count is used up the search is skipped, and the rest of the text is added after
        // the loop as it stands.
        const std::size_t at = (count >= 0 && done >= count) ? std::string::npos : s.find(from, pos);
        if (at == std::string::npos) break;
        out.append(s, pos, at - pos);
        out += to;
        pos = at + from.size();
        ++done;
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// The arguments of one filter call: positional after the value, then named.
struct FilterArgs {
    std::vector<Value> positional;
    std::map<std::string, Value> named;

    // A positional argument wins over a named one, and the fallback serves when neither is given.
    // The result refers into this object or to the fallback, so both have to outlive its use.
    const Value& get(std::size_t i, const char* name, const Value& fallback) const {
        if (i < positional.size()) return positional[i];
        auto it = named.find(name);
        return it == named.end() ? fallback : it->second;
    }
};

const std::string& text_arg(const Value& v, const char* filter) {
    if (!v.is_string()) type_fault(std::string("the filter ") + filter + " needs a text argument");
    return v.as_string();
}

// Filters take any value as text, as the Python tools do (absent: "").
std::string text_of(const Value& v) { return v.text(); }

// Picks the filter by name, so an unknown one is noticed when the expression is evaluated, not
// when it is parsed. The result is a value of its own and does not depend on the arguments
// afterwards.
Value apply_filter(const std::string& name, const Value& v, const FilterArgs& a) {
    // Static, because get hands out references to them as fallbacks.
    static const Value kEmpty(std::string{}), kFalse(false), kNone = Value::none();
    if (name == "default" || name == "d") {
        // Without boolean only an undefined value is replaced, so an empty text stays empty; with
        // it, whatever is not truthy is replaced as well.
        const bool boolean = a.get(1, "boolean", kFalse).truthy();
        if (v.undefined() || (boolean && !v.truthy())) return a.get(0, "default_value", kEmpty);
        return v;
    }
    if (name == "upper") return Value(upper(text_of(v)));
    if (name == "lower") return Value(lower(text_of(v)));
    if (name == "title") return Value(title(text_of(v)));
    if (name == "trim") return Value(trim(text_of(v), a.get(0, "chars", kNone)));
    if (name == "replace") {
        if (a.positional.size() < 2 && !(a.named.count("old") && a.named.count("new")))
            type_fault("the filter replace needs two arguments");
        // A missing count is none and becomes -1, no limit; a fraction is cut, so 2.9 replaces
        // twice.
        const Value& count = a.get(2, "count", kNone);
        if (!count.is_number() && count.type() != Value::Type::None) type_fault("the count of replace must be a number");
        return Value(replace_all(text_of(v), text_arg(a.get(0, "old", kNone), "replace"),
                                 text_arg(a.get(1, "new", kNone), "replace"),
                                 count.is_number() ? static_cast<std::int64_t>(count.number()) : -1));
    }
    if (name == "length" || name == "count") {
        // A text is measured in characters and an undefined value counts as empty, whereas none,
        // bools and numbers give a Fault.
        switch (v.type()) {
            case Value::Type::String: return Value(code_points(v.as_string()));
            case Value::Type::List: return Value(static_cast<std::int64_t>(v.as_list().size()));
            case Value::Type::Map: return Value(static_cast<std::int64_t>(v.as_map().size()));
            case Value::Type::Undefined: return Value(std::int64_t{0});
            default: type_fault(std::string("a value of type ") + type_name(v) + " has no length");
        }
    }
    if (name == "join") {
        const std::string& sep = text_arg(a.get(0, "d", kEmpty), "join");
        std::string out;
        bool first = true;
        // iteration_items decides what can be joined: the items of a list, the keys of a map or
        // the characters of a text. With "-" as the separator, ["a", "b"] gives "a-b".
        for (const auto& item : iteration_items(v, "join")) {
            out += (first ? "" : sep) + item.text();
            first = false;
        }
        return Value(std::move(out));
    }
    type_fault("no filter named '" + name + "'");
}

// A missing key gives undefined, but asking something of an undefined value is a Fault. So with no
// b in the map a, a.b passes and a.b.c fails on c.
const Value& eval_attr(const Value& base, const std::string& key) {
    if (base.undefined()) type_fault("'" + key + "' of an undefined value");
    if (base.type() == Value::Type::Map)
        if (const Value* v = base.as_map().find(key)) return *v;
    return kUndefined;
}

// Returns a reference into base where the item lies there; a character of a text is a new value
// and goes into scratch, which is how evaluate tells the two apart.
const Value& eval_item(const Value& base, const Value& key, Value& scratch) {
    if (base.undefined()) type_fault("an item of an undefined value");
    switch (base.type()) {
        case Value::Type::Map:
            if (key.is_string())
                if (const Value* v = base.as_map().find(key.as_string())) return *v;
            return kUndefined;
        case Value::Type::List: {
            if (key.type() != Value::Type::Int) return kUndefined;
            const auto n = static_cast<std::int64_t>(base.as_list().size());
            // Negative indexes count from the end: with 3 items -1 becomes 2, while -4 becomes -1,
            // falls outside and gives undefined, not a Fault.
            const std::int64_t i = key.as_int() < 0 ? key.as_int() + n : key.as_int();
            return i >= 0 && i < n ? base.as_list()[static_cast<std::size_t>(i)] : kUndefined;
        }
        case Value::Type::String: {
            if (key.type() != Value::Type::Int) return kUndefined;
            const auto chs = characters(base.as_string());
            const auto n = static_cast<std::int64_t>(chs.size());
            const std::int64_t i = key.as_int() < 0 ? key.as_int() + n : key.as_int();
            if (i < 0 || i >= n) return kUndefined;
            scratch = Value(chs[static_cast<std::size_t>(i)]);
            return scratch;
        }
        default: return kUndefined;
    }
}

// Evaluates the value, then the positional and then the named arguments. v may refer to t, so t
// has to live until apply_filter has returned.
const Value& eval_filter(const Expr& e, const Scope& scope, Value& scratch) {
    Value t;
    const Value& v = evaluate(*e.args[0], scope, t);
    FilterArgs a;
    for (std::size_t i = 1; i < e.args.size(); ++i) {
        // A computed argument lives in s only until the end of the round, so a copy of it goes
        // into the list.
        Value s;
        a.positional.push_back(evaluate(*e.args[i], scope, s));
    }
    for (const auto& [k, x] : e.kwargs) {
        Value s;
        a.named[k] = evaluate(*x, scope, s);
    }
    scratch = apply_filter(e.name, v, a);
    return scratch;
}

// Chains as Python does: "a < b < c" holds when both pairs do, b is evaluated once, and the first
// false pair ends the walk without evaluating the rest.
const Value& eval_compare(const Expr& e, const Scope& scope, Value& scratch) {
    Value lt;
    const Value* left = &evaluate(*e.args[0], scope, lt);
    Value left_copy;
    for (std::size_t i = 0; i < e.ops.size(); ++i) {
        Value rt;
        const Value& right = evaluate(*e.args[i + 1], scope, rt);
        if (!compare_one(*left, e.ops[i], right)) {
            scratch = Value(false);
            return scratch;
        }
        // right may refer to rt, which ends with this round, so its value is copied before it
        // serves as the next left side.
        left_copy = right;
        left = &left_copy;
    }
    scratch = Value(true);
    return scratch;
}

}  // namespace

const Value* Scope::lookup(std::string_view name) const {
    // Read from the back, so the entry added last hides earlier ones and global data of the same
    // name.
    for (auto it = locals.rbegin(); it != locals.rend(); ++it)
        if (it->first == name) return it->second;
    return globals ? globals->find(name) : nullptr;
}

// The result may refer to the tree, the scope's data or scratch, and all of them must outlive its
// use. Two results needed at the same time take two scratch values, as with the base and key of an
// Item.
const Value& evaluate(const Expr& e, const Scope& scope, Value& scratch) {
    switch (e.kind) {
        case Expr::Kind::Literal: return e.literal;
        case Expr::Kind::Name: {
            const Value* v = scope.lookup(e.name);
            return v ? *v : kUndefined;
        }
        case Expr::Kind::Attr: {
            // A value found inside a computed base lives no longer than the
            // base: it is copied out.
            Value t;
            const Value& base = evaluate(*e.args[0], scope, t);
            const Value& r = eval_attr(base, e.name);
            // A base other than t lies in the tree or the data, so the result can be passed on
            // without a copy.
            if (&base != &t) return r;
            scratch = Value(r);
            return scratch;
        }
        case Expr::Kind::Item: {
            Value bt, kt;
            const Value& base = evaluate(*e.args[0], scope, bt);
            const Value& key = evaluate(*e.args[1], scope, kt);
            const Value& r = eval_item(base, key, scratch);
            // r is scratch itself for a character of a text; it no longer depends on the base and
            // needs no copy, even when the base was computed.
            if (&base != &bt || &r == &scratch) return r;
            scratch = Value(r);
            return scratch;
        }
        case Expr::Kind::Filter: return eval_filter(e, scope, scratch);
        case Expr::Kind::Not: {
            Value t;
            scratch = Value(!evaluate(*e.args[0], scope, t).truthy());
            return scratch;
        }
        case Expr::Kind::Neg: {
            Value t;
            const Value& v = evaluate(*e.args[0], scope, t);
            // An Int stays an Int, so that -1 can serve as a list index; eval_item takes no Float
            // there.
            if (v.type() == Value::Type::Int) scratch = Value(-v.as_int());
            else if (v.is_number()) scratch = Value(-v.number());
            else type_fault(std::string("'-' cannot be applied to ") + type_name(v));
            return scratch;
        }
        case Expr::Kind::And:
        case Expr::Kind::Or: {
            // Python's and/or give one of their operands.
            Value t;
            const Value& left = evaluate(*e.args[0], scope, t);
            // The right side is evaluated only when the left does not decide, so "a and a.b" does
            // not ask for b when a is not truthy.
            const bool take_left = e.kind == Expr::Kind::And ? !left.truthy() : left.truthy();
            if (take_left) {
                // Copied, as left may refer to t, which ends with this block.
                scratch = left;
                return scratch;
            }
            Value u;
            scratch = evaluate(*e.args[1], scope, u);
            return scratch;
        }
        case Expr::Kind::Compare: return eval_compare(e, scope, scratch);
        case Expr::Kind::Concat: {
            Value a, b;
            // Both sides are turned into text first, so ~ joins numbers and texts without a
            // conversion in the expression.
            std::string s = evaluate(*e.args[0], scope, a).text();
            s += evaluate(*e.args[1], scope, b).text();
            scratch = Value(std::move(s));
            return scratch;
        }
        case Expr::Kind::ListLit: {
            // Each evaluation builds a new list, which the Value in scratch then owns.
            auto list = std::make_shared<List>();
            for (const auto& x : e.args) {
                Value t;
                list->push_back(evaluate(*x, scope, t));
            }
            scratch = Value(std::shared_ptr<const List>(std::move(list)));
            return scratch;
        }
    }
    return kUndefined;
}

// Tells a plain name from any other expression. The pointer leads into the node and is valid as
// long as the tree lives.
const std::string* bare_name(const Expr& e) { return e.kind == Expr::Kind::Name ? &e.name : nullptr; }

// The tree owns its names and literals, so the text may go after this call.
ExprPtr parse_expression(std::string_view text) {
    Parser p(Lexer(text).run());
    return p.whole_expression();
}

// Takes the keyword and then the part that belongs to it. Pairing is not checked: an endfor parses
// alone, and matching it with its for is up to the caller.
Statement parse_statement(std::string_view text) {
    Parser p(Lexer(text).run());
    Statement st;
    const std::string word = p.take_name("a statement (if, for, ...)");
    if (word == "if" || word == "elif") {
        st.kind = word == "if" ? Statement::Kind::If : Statement::Kind::Elif;
        st.expr = p.expression();
    } else if (word == "else" || word == "endif" || word == "endfor") {
        st.kind = word == "else" ? Statement::Kind::Else
                  : word == "endif" ? Statement::Kind::EndIf
                                    : Statement::Kind::EndFor;
    } else if (word == "for") {
        st.kind = Statement::Kind::For;
        // One variable is read; with "for k, v in x" the comma fails the test for in.
        st.var = p.take_name("a loop variable after 'for'");
        if (!p.is_name("in")) throw Fault("expected 'in' after the loop variable");
        p.take();
        st.expr = p.expression();
    } else {
        throw Fault("unknown statement '" + word + "'");
    }
    // Also refuses anything after else, endif and endfor, such as "else x".
    p.expect_end();
    return st;
}

// Gives the items as a list of the caller's own: a map yields its keys and a text its characters.
// what begins the message when the value cannot be run over.
List iteration_items(const Value& v, const std::string& what) {
    List out;
    switch (v.type()) {
        case Value::Type::List: return v.as_list();
        case Value::Type::Map:
            for (const auto& [k, x] : v.as_map().items()) out.emplace_back(k);
            return out;
        case Value::Type::String:
            for (auto& ch : characters(v.as_string())) out.emplace_back(std::move(ch));
            return out;
        // An undefined value is a Fault and not an empty run, so a misspelt name does not pass
        // unnoticed; the length filter, in contrast, gives 0 for it.
        case Value::Type::Undefined: type_fault(what + " runs over a name that is not in the data");
        default: type_fault(what + " cannot run over a value of type " + type_name(v));
    }
}

}  // namespace veltara::docx::expr
