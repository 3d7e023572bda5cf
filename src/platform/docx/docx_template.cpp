/*
 * Compiles the text parts of a .docx template into trees of literal XML, outputs, conditions and
 * loops, and renders those trees into new documents. Template::load runs compile_part on the main
 * part, headers, footers and notes: tags split over runs are joined, elements holding structural
 * tags give way to markers, Emitter flattens the XML into pieces and BodyParser nests them. Parts
 * without tags are compressed once and reused. render_to walks the trees with a context and writes
 * the parts in package order. Errors in tags travel as Fault and become an Outcome in load and
 * render_to.
 */
#include "platform/docx/docx_template.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>

#include "platform/docx/docx_expr.h"
#include "platform/docx/docx_xml.h"

namespace veltara::docx {

namespace {

using expr::Fault;

// ---------------------------------------------------------------- the tree of a compiled part

struct Node;
using Body = std::vector<Node>;

// One arm of an if. Its Body is a vector of the still incomplete Node, which the standard library
// allows as long as Node is complete before the vector is used.
struct Branch {
    expr::ExprPtr condition;  // none for "else"
    Body body;
};

// One type serves all kinds, and kind tells which fields are in use. Literal text is already
// escaped XML and goes out unchanged, while the value of an Output is escaped on rendering.
struct Node {
    enum class Kind { Literal, Output, If, For };
    Kind kind = Kind::Literal;
    std::string text;      // Literal: XML as written
    expr::ExprPtr expr;    // Output: the value; For: the sequence
    std::vector<Branch> branches;  // If
    std::string var;       // For
    Body body, else_body;  // For
};

// One piece of a part's XML: literal markup, or a whole tag with the path of
// elements around it (the tags of one block must stand at the same depth in
// elements of the same names, or the XML between them would not balance).
struct Piece {
    bool tag = false;
    std::string text;
    std::string path;
};

// ---------------------------------------------------------------- tags in text

// Where the tag opening at `start` ends (one past its closing delimiter), or npos.
std::size_t tag_end(std::string_view s, std::size_t start, bool skip_quotes) {
    // The caller has checked with opens_tag that s[start + 1] exists. The closing mark mirrors the
    // opening one, and the search begins at start + 2, so a found tag has at least four
    // characters, which read_tag relies on.
    const char kind = s[start + 1];
    const char close = kind == '{' ? '}' : kind;
    for (std::size_t i = start + 2; i + 1 < s.size(); ++i) {
        const char c = s[i];
        // With skip_quotes a closing mark inside a quoted string does not end the tag, as in {{
        // "}}" }}. A quote without a partner gives npos. Comments hold no strings, so quotes in
        // them are plain characters.
        if (skip_quotes && kind != '#' && (c == '\'' || c == '"')) {
            const std::size_t q = s.find(c, i + 1);
            if (q == std::string_view::npos) return std::string_view::npos;
            i = q;
            continue;
        }
        if (c == close && s[i + 1] == '}') return i + 2;
    }
    return std::string_view::npos;
}

bool opens_tag(std::string_view s, std::size_t i) {
    return s[i] == '{' && i + 1 < s.size() && (s[i + 1] == '{' || s[i + 1] == '%' || s[i + 1] == '#');
}

std::string excerpt(std::string_view s) {
    constexpr std::size_t kMax = 60;
    return std::string(s.substr(0, kMax)) + (s.size() > kMax ? "..." : "");
}

// The tags of a text as [start, end) spans; an unclosed tag is a Fault.
std::vector<std::pair<std::size_t, std::size_t>> find_tags(std::string_view s) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = 0; i + 1 < s.size();) {
        if (!opens_tag(s, i)) {
            ++i;
            continue;
        }
        std::size_t end = tag_end(s, i, true);
        // A lone apostrophe, as in {{ it's }}, makes the first search fail; the second takes the
        // nearest closing mark without regard to quotes.
        if (end == std::string_view::npos) end = tag_end(s, i, false);
        if (end == std::string_view::npos) throw Fault("the tag is not closed: " + excerpt(s.substr(i)));
        out.emplace_back(i, end);
        i = end;
    }
    return out;
}

// Word's typographic quotes inside a tag read as plain quotes.
std::string plain_quotes(std::string_view s) {
    std::string out(s);
    for (const char* q : {"\u201C", "\u201D", "\u201E"}) out = replace_every(out, q, "\"");
    for (const char* q : {"\u2018", "\u2019"}) out = replace_every(out, q, "'");
    return out;
}

struct TagText {
    char kind = '{';  // '{' output, '%' statement, '#' comment
    std::string inner;
    bool strip_before = false;
    bool strip_after = false;
};

// Cuts two characters from either end, then the optional hyphens. For {{-}} the inner text is a
// single hyphen, which is taken as strip_before; the second test for empty then keeps back() from
// being called on nothing.
TagText read_tag(std::string_view tag) {
    TagText t;
    t.kind = tag[1];
    std::string_view inner = tag.substr(2, tag.size() - 4);
    if (!inner.empty() && inner.front() == '-') {
        t.strip_before = true;
        inner.remove_prefix(1);
    }
    if (!inner.empty() && inner.back() == '-') {
        t.strip_after = true;
        inner.remove_suffix(1);
    }
    t.inner = plain_quotes(inner);
    return t;
}

// ---------------------------------------------------------------- tags split over runs

// The w:t elements of a paragraph in order, leaving out those of paragraphs
// nested in it (text boxes), which are paragraphs of their own.
void collect_texts(pugi::xml_node n, const WordNames& w, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view name = c.name();
        if (name == w.p) continue;
        if (name == w.t) {
            out.push_back(c);
            continue;
        }
        collect_texts(c, w, out);
    }
}

void set_text(pugi::xml_node t, const std::string& text) {
    while (t.first_child()) t.remove_child(t.first_child());
    if (!text.empty()) t.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void preserve_space(pugi::xml_node t) {
    pugi::xml_attribute a = t.attribute("xml:space");
    if (!a) a = t.append_attribute("xml:space");
    a.set_value("preserve");
}

// A run left with nothing but its properties is removed.
void remove_emptied_text(pugi::xml_node t, const WordNames& w) {
    pugi::xml_node run = t.parent();
    run.remove_child(t);
    if (std::string_view(run.name()) != w.r) return;
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::string_view(c.name()) != w.rPr) return;
    run.parent().remove_child(run);
}

// Moves every tag that Word split over several runs into the run where it starts.
void merge_split_tags(pugi::xml_node p, const WordNames& w) {
    // Joins the texts, finds the tags in the joined string and deals the characters out again: a
    // tag goes whole to the node where it starts, other characters stay where they were. With
    // "Dear {{ na" and "me }}, hi" the nodes start at 0 and 10 and the tag spans 5 to 15, so the
    // first becomes "Dear {{ name }}" and the second ", hi".
    std::vector<pugi::xml_node> texts;
    collect_texts(p, w, texts);
    if (texts.empty()) return;
    std::string joined;
    std::vector<std::size_t> starts;  // where each node's text begins in `joined`
    for (auto t : texts) {
        starts.push_back(joined.size());
        joined += t.child_value();
    }
    if (joined.find('{') == std::string::npos) return;
    const auto spans = find_tags(joined);
    auto node_of = [&](std::size_t pos) {
        // The last start not greater than pos. An empty node shares its start with the next one
        // and is passed over: with starts 0, 4, 4, position 4 belongs to node 2.
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    };
    std::vector<std::string> texts_new(texts.size());
    std::vector<bool> has_tag(texts.size(), false);
    bool moved = false;
    std::size_t pos = 0;
    auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) texts_new[node_of(i)].push_back(joined[i]);
    };
    for (const auto& [s, e] : spans) {
        keep(pos, s);
        const std::size_t owner = node_of(s);
        moved = moved || node_of(e - 1) != owner;
        texts_new[owner].append(joined, s, e - s);
        has_tag[owner] = true;
        pos = e;
    }
    keep(pos, joined.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Without this mark Word may drop blanks at the ends of the text, and the value of a tag
        // can bring such blanks.
        if (has_tag[k]) preserve_space(texts[k]);
        if (!moved) continue;
        // A node that had text and lost all of it to a tag is removed, with its run if nothing
        // else is in there; one that was empty from the start stays.
        if (texts_new[k].empty() && !std::string_view(texts[k].child_value()).empty()) {
            remove_emptied_text(texts[k], w);
        } else {
            set_text(texts[k], texts_new[k]);
        }
    }
}

// The elements of that name below `n`, in document order, nested ones included.
void collect_elements(pugi::xml_node n, std::string_view name, std::vector<pugi::xml_node>& found) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == name) found.push_back(c);
        collect_elements(c, name, found);
    }
}

// Calls `fn` on each such element; found first, so `fn` may change the tree.
void for_each_element(pugi::xml_node n, std::string_view name, const std::function<void(pugi::xml_node)>& fn) {
    std::vector<pugi::xml_node> found;
    collect_elements(n, name, found);
    for (auto f : found) fn(f);
}

// ---------------------------------------------------------------- {%p %}, {%tr %}, {%tc %}, {%r %}

constexpr const char* kMarker = "veltara-structural-tags";
constexpr std::size_t kMaxElementDepth = 256;
// Each open block is a level of recursion in BodyParser::until and later in render_body, so this
// limit bounds the stack of both.
constexpr std::size_t kMaxBlockDepth = 64;

// "{%tr for x in y %}" as "{% for x in y %}" when its kind is `kind`; "" when
// it is a comment of that kind; nullopt for any other tag.
std::optional<std::string> structural(std::string_view tag, std::string_view kind) {
    if (tag.size() < 2 || (tag[1] != '%' && tag[1] != '#')) return std::nullopt;
    // A blank must follow the kind, so that {%p %} is not confused with a statement whose name
    // begins with p. In {%tr for x in y %} the kind takes positions 2 and 3 and the blank is at 4;
    // the text from there on is put behind a new opening mark.
    if (tag.substr(2, kind.size()) != kind || tag.size() < 3 + kind.size() || tag[2 + kind.size()] != ' ')
        return std::nullopt;
    if (tag[1] == '#') return std::string();
    return "{%" + std::string(tag.substr(2 + kind.size()));
}

pugi::xml_node ancestor_named(pugi::xml_node n, const std::string& name) {
    for (pugi::xml_node a = n.parent(); a; a = a.parent())
        if (a.type() == pugi::node_element && name == a.name()) return a;
    return {};
}

// Puts each element holding a structural tag of `kind` out of the tree, and
// a marker holding its statements in its place.
void replace_structural(pugi::xml_node root, const WordNames& w, std::string_view kind) {
    // Looks at one w:t at a time, so merge_split_tags must have run before. The tree is changed
    // after the search, since removing a holder during it would pull away nodes still to be
    // visited.
    const std::string element = w.prefixed(kind);
    std::vector<std::pair<pugi::xml_node, std::string>> found;
    for_each_element(root, w.t, [&](pugi::xml_node t) {
        const std::string_view text = t.child_value();
        if (text.find('{') == std::string_view::npos) return;
        for (const auto& [s, e] : find_tags(text)) {
            const auto st = structural(text.substr(s, e - s), kind);
            if (!st) continue;
            pugi::xml_node holder = ancestor_named(t, element);
            if (!holder)
                throw Fault("the tag " + excerpt(text.substr(s, e - s)) + " stands outside of any " + element);
            auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == holder; });
            // Several tags in one holder share one marker, their statements in reading order; the
            // rest of the holder's content is dropped with it. A structural comment adds an empty
            // string, so it just removes its holder.
            if (it == found.end()) found.emplace_back(holder, *st);
            else it->second += *st;
        }
    });
    for (auto& [holder, statements] : found) {
        pugi::xml_node marker = holder.parent().insert_child_before(kMarker, holder);
        marker.append_child(pugi::node_pcdata).set_value(statements.c_str());
        holder.parent().remove_child(holder);
    }
}

void add_page_break(pugi::xml_node root, const WordNames& w) {
    pugi::xml_node body = root.child(w.body.c_str());
    if (!body) return;
    pugi::xml_node last = body.last_child();
    while (last && last.type() != pugi::node_element) last = last.previous_sibling();
    // The section properties have to stay the last child of the body, so the new paragraph goes in
    // front of them; without them it goes to the end.
    pugi::xml_node p = (last && w.sectPr == last.name()) ? body.insert_child_before(w.p.c_str(), last)
                                                          : body.append_child(w.p.c_str());
    p.append_child(w.r.c_str()).append_child(w.br.c_str()).append_attribute(w.prefixed("type").c_str()) = "page";
}

// ---------------------------------------------------------------- the part as pieces

class Emitter {
public:
    explicit Emitter(const WordNames& w) : w_(w) {}

    std::vector<Piece> run(const pugi::xml_document& doc) {
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) node(n);
        return std::move(pieces_);
    }

private:
    const WordNames& w_;
    std::vector<Piece> pieces_;
    std::vector<std::string> stack_;

    void literal(std::string_view s) {
        if (s.empty()) return;
        // Neighbouring literals become one piece, so at most one stands between two tags.
        // Whitespace stripping in BodyParser needs that, as it looks at a single neighbour.
        if (pieces_.empty() || pieces_.back().tag) pieces_.push_back({false, {}, {}});
        pieces_.back().text += s;
    }

    void tags_of(std::string_view text, bool keep_literal) {
        std::size_t pos = 0;
        for (const auto& [s, e] : find_tags(text)) {
            // The XML parser has decoded the entities, so literal text is escaped again, while the
            // tag keeps its plain characters: a condition stored with an escaped less-than sign
            // reaches the expression parser as a < b.
            if (keep_literal) literal(xml_escape_text(text.substr(pos, s - pos)));
            std::string path;
            // A tag in running text gets a path like w:document/w:body/w:p/w:r/w:t/, a marker that
            // replaced a paragraph of the body w:document/w:body/.
            for (const auto& n : stack_) path += n + "/";
            pieces_.push_back({true, std::string(text.substr(s, e - s)), std::move(path)});
            pos = e;
        }
        if (keep_literal) literal(xml_escape_text(text.substr(pos)));
    }

    void element(pugi::xml_node n) {
        const std::string_view name = n.name();
        // A marker is neither written nor pushed on stack_, so its tags carry the path of the
        // place where the removed element stood.
        if (name == kMarker) {
            tags_of(n.child_value(), false);
            return;
        }
        std::string open = "<" + std::string(name);
        for (pugi::xml_attribute a : n.attributes())
            open += " " + std::string(a.name()) + "=\"" + xml_escape_attribute(a.value()) + "\"";
        if (!n.first_child()) {
            literal(open + "/>");
            return;
        }
        literal(open + ">");
        stack_.emplace_back(name);
        const bool is_text = name == w_.t;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (is_text && c.type() == pugi::node_pcdata) tags_of(c.value(), true);
            else node(c);
        }
        stack_.pop_back();
        literal("</" + std::string(name) + ">");
    }

    void node(pugi::xml_node n) {
        switch (n.type()) {
            case pugi::node_element: element(n); break;
            case pugi::node_pcdata: literal(xml_escape_text(n.value())); break;
            case pugi::node_cdata: literal("<![CDATA[" + std::string(n.value()) + "]]>"); break;
            case pugi::node_comment: literal("<!--" + std::string(n.value()) + "-->"); break;
            case pugi::node_pi: literal("<?" + std::string(n.name()) + " " + n.value() + "?>"); break;
            case pugi::node_declaration: {
                std::string d = "<?xml";
                for (pugi::xml_attribute a : n.attributes())
                    d += " " + std::string(a.name()) + "=\"" + xml_escape_attribute(a.value()) + "\"";
                literal(d + "?>\r\n");
                break;
            }
            default: break;
        }
    }
};

// ---------------------------------------------------------------- pieces to the tree

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class BodyParser {
public:
    explicit BodyParser(const std::vector<Piece>& pieces) : p_(pieces) {}

    Body whole() {
        Stop stop;
        Body b = until({}, stop, nullptr);
        return b;
    }

private:
    using SK = expr::Statement::Kind;
    struct Stop {
        expr::Statement st;
        const Piece* piece = nullptr;
    };

    const std::vector<Piece>& p_;
    std::size_t i_ = 0;
    // Set by a tag with a trailing hyphen and used up by the next literal. It is a member and not
    // a local because after {% if x -%} that literal lies in a nested call of until.
    bool strip_next_ = false;
    std::size_t depth_ = 0;

    static const char* word(SK k) {
        switch (k) {
            case SK::If: return "if";
            case SK::Elif: return "elif";
            case SK::Else: return "else";
            case SK::EndIf: return "endif";
            case SK::For: return "for";
            case SK::EndFor: return "endfor";
        }
        return "";
    }

    // Compares names and depth, not the elements themselves. Tags in two neighbouring paragraphs
    // pass, since the XML between them closes and opens again the same names, and so can be
    // repeated or left out.
    static void same_place(const Piece& open, const Piece& close) {
        if (open.path != close.path)
            throw Fault("the tags " + excerpt(open.text) + " and " + excerpt(close.text) +
                        " stand in different places of the document (one in a table, the other outside, or "
                        "in different paragraphs levels); use the forms {%p %}, {%tr %}, {%tc %}");
    }

    void add_literal(Body& b, std::string text) {
        if (strip_next_) {
            std::size_t k = 0;
            while (k < text.size() && is_space_byte(text[k])) ++k;
            text.erase(0, k);
            strip_next_ = false;
        }
        Node n;
        n.text = std::move(text);
        b.push_back(std::move(n));
    }

    // Looks at the last node of this body alone. In running text the stripping stops at the start
    // of the tag's own w:t, whose opening markup does not end in a blank.
    static void strip_before(Body& b) {
        if (b.empty() || b.back().kind != Node::Kind::Literal) return;
        std::string& t = b.back().text;
        while (!t.empty() && is_space_byte(t.back())) t.pop_back();
    }

    // Parses pieces from i_ on up to a statement of a kind in ends, which it consumes and reports
    // in stop. With an opener, running out of pieces throws, so a normal return means stop.piece
    // is set; if_block and for_block dereference it without a check.
    Body until(const std::vector<SK>& ends, Stop& stop, const Piece* opener) {
        Body body;
        while (i_ < p_.size()) {
            const Piece& pc = p_[i_++];
            if (!pc.tag) {
                add_literal(body, pc.text);
                continue;
            }
            const TagText t = read_tag(pc.text);
            if (t.strip_before) strip_before(body);
            // Overwritten by each tag, comments included, so a hyphen reaches no further than the
            // text directly behind its tag.
            strip_next_ = t.strip_after;
            if (t.kind == '#') continue;
            if (t.kind == '{') {
                Node n;
                n.kind = Node::Kind::Output;
                n.expr = expr::parse_expression(t.inner);
                body.push_back(std::move(n));
                continue;
            }
            expr::Statement st = expr::parse_statement(t.inner);
            if (std::find(ends.begin(), ends.end(), st.kind) != ends.end()) {
                stop = Stop{std::move(st), &pc};
                return body;
            }
            // Copied out because st is moved into the block method below.
            const SK kind = st.kind;
            if (kind != SK::If && kind != SK::For)
                throw Fault(std::string("the tag {% ") + word(kind) + " %} has no opening tag before it");
            // depth_ counts the open blocks: the 64th passes, the 65th is a Fault. A throw skips
            // the decrement, which does not matter because it ends the parse.
            if (++depth_ > kMaxBlockDepth) throw Fault("more than 64 blocks inside one another");
            body.push_back(kind == SK::If ? if_block(std::move(st), pc) : for_block(std::move(st), pc));
            --depth_;
        }
        if (opener) throw Fault("the tag " + excerpt(opener->text) + " is never closed");
        return body;
    }

    // Each pass parses the body that belongs to cond, then takes over the condition of the elif
    // that ended it. For if a, elif b, else, endif the branches get a, b and a null condition.
    // After else just endif is accepted, so a later elif is a Fault.
    Node if_block(expr::Statement st, const Piece& open) {
        Node n;
        n.kind = Node::Kind::If;
        expr::ExprPtr cond = std::move(st.expr);
        for (;;) {
            Stop stop;
            Body b = until({SK::Elif, SK::Else, SK::EndIf}, stop, &open);
            same_place(open, *stop.piece);
            n.branches.push_back(Branch{std::move(cond), std::move(b)});
            if (stop.st.kind == SK::EndIf) return n;
            if (stop.st.kind == SK::Else) {
                Stop end;
                Body e = until({SK::EndIf}, end, &open);
                same_place(open, *end.piece);
                n.branches.push_back(Branch{nullptr, std::move(e)});
                return n;
            }
            cond = std::move(stop.st.expr);
        }
    }

    // The body after else is kept apart for an empty sequence; render_for chooses between the two.
    // After else, endfor alone can close the loop.
    Node for_block(expr::Statement st, const Piece& open) {
        Node n;
        n.kind = Node::Kind::For;
        n.var = std::move(st.var);
        n.expr = std::move(st.expr);
        Stop stop;
        n.body = until({SK::Else, SK::EndFor}, stop, &open);
        same_place(open, *stop.piece);
        if (stop.st.kind == SK::Else) {
            Stop end;
            n.else_body = until({SK::EndFor}, end, &open);
            same_place(open, *end.piece);
        }
        return n;
    }
};

// ---------------------------------------------------------------- rendering

struct CompiledPart {
    std::string name;
    Body body;
    std::size_t size_hint = 0;
    std::string line_break;  // closes the text, a break, opens a text again
    std::string tab;
};

// A value as text of a w:t element: escaped, line breaks and tabs as elements
// of their own, other control characters left out.
void append_value(std::string& out, std::string_view s, const CompiledPart& part) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r':
                // A carriage return and line feed together make one break, and a lone carriage
                // return makes one too, so the same text gives the same lines from either source.
                if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
                out += part.line_break;
                break;
            case '\n': out += part.line_break; break;
            case '\t': out += part.tab; break;
            default:
                // The cast matters: where char is signed, the bytes of UTF-8 letters are negative
                // and would be dropped with the control characters.
                if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
        }
    }
}

void render_body(const Body& body, expr::Scope& scope, const CompiledPart& part, std::string& out);

// The locals hold addresses, so items and loop_value must outlive the rendering of the body. Two
// entries are pushed and two popped per item. A Fault skips the pops, but render_parts makes a
// scope for each part and drops it with the exception.
void render_for(const Node& n, expr::Scope& scope, const CompiledPart& part, std::string& out) {
    Value scratch;
    const List items = expr::iteration_items(expr::evaluate(*n.expr, scope, scratch), "the loop 'for " + n.var + "'");
    if (items.empty()) {
        render_body(n.else_body, scope, part, out);
        return;
    }
    const auto length = static_cast<std::int64_t>(items.size());
    for (std::int64_t i = 0; i < length; ++i) {
        auto loop = std::make_shared<Map>();
        loop->reserve(7);
        loop->set("index", Value(i + 1));
        loop->set("index0", Value(i));
        // With three items, the second one (i = 1) has index 2, index0 1, revindex 2 and revindex0
        // 1.
        loop->set("revindex", Value(length - i));
        loop->set("revindex0", Value(length - i - 1));
        loop->set("first", Value(i == 0));
        loop->set("last", Value(i == length - 1));
        loop->set("length", Value(length));
        const Value loop_value(std::shared_ptr<const Map>(std::move(loop)));
        scope.locals.emplace_back(n.var, &items[static_cast<std::size_t>(i)]);
        scope.locals.emplace_back("loop", &loop_value);
        render_body(n.body, scope, part, out);
        scope.locals.pop_back();
        scope.locals.pop_back();
    }
}

void render_body(const Body& body, expr::Scope& scope, const CompiledPart& part, std::string& out) {
    for (const Node& n : body) {
        switch (n.kind) {
            case Node::Kind::Literal: out += n.text; break;
            case Node::Kind::Output: {
                // Declared before v and in the same block, because v may refer to it.
                Value scratch;
                const Value& v = expr::evaluate(*n.expr, scope, scratch);
                if (v.is_string()) append_value(out, v.as_string(), part);
                else append_value(out, v.text(), part);
                break;
            }
            case Node::Kind::If:
                for (const Branch& b : n.branches) {
                    Value scratch;
                    // A null condition is the else arm. The first arm that holds is rendered and
                    // the inner break ends the search, so later conditions are not evaluated.
                    if (!b.condition || expr::evaluate(*b.condition, scope, scratch).truthy()) {
                        render_body(b.body, scope, part, out);
                        break;
                    }
                }
                break;
            case Node::Kind::For: render_for(n, scope, part, out); break;
        }
    }
}

// ---------------------------------------------------------------- compiling a part

// The tree of one XML part; nullopt when the part holds no tag (and is not
// changed otherwise), so it can be written as it is.
std::optional<CompiledPart> compile_part(const std::string& name, const std::string& xml, bool page_break) {
    if (xml.find('{') == std::string::npos && !page_break) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), xml_parse_options()))
        throw PartDamaged(name + " is no well-formed XML");
    // Word nests a few dozen elements deep; far more is no document of it and
    // would exhaust the stack of the walks below.
    if (element_depth(doc) > kMaxElementDepth) throw PartDamaged(name + " nests its elements too deeply");
    const WordNames w(word_prefix(doc.document_element()));
    if (page_break) add_page_break(doc.document_element(), w);
    // The order matters: replace_structural sees one w:t at a time and needs whole tags. The kinds
    // run from the outer element to the inner one, since a paragraph replaced too early would take
    // a row tag inside it out of the tree unseen.
    for_each_element(doc.document_element(), w.p, [&](pugi::xml_node p) { merge_split_tags(p, w); });
    for (const char* kind : {"tr", "tc", "p", "r"}) replace_structural(doc.document_element(), w, kind);
    const std::vector<Piece> pieces = Emitter(w).run(doc);
    // A brace may also stand in an attribute or in plain text, so the pieces decide. Without a tag
    // the tree is thrown away and load keeps the original bytes.
    const bool has_tags = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.tag; });
    if (!has_tags && !page_break) return std::nullopt;
    CompiledPart part;
    part.name = name;
    part.body = BodyParser(pieces).whole();
    part.size_hint = xml.size() + xml.size() / 4;
    // The new w:t opens inside the same run, so the text after the break keeps the run's
    // formatting.
    part.line_break = "</" + w.t + "><" + w.br + "/><" + w.t + " xml:space=\"preserve\">";
    part.tab = "</" + w.t + "><" + w.prefixed("tab") + "/><" + w.t + " xml:space=\"preserve\">";
    return part;
}

// The parts that hold text of the document: the main part, its headers,
// footers, footnotes and endnotes.
std::set<std::string> text_parts(const Package& pkg) {
    std::set<std::string> out{pkg.main_part()};
    if (const std::string* rels = pkg.find(rels_part_of(pkg.main_part()))) {
        for (const auto& r : parse_relationships(*rels)) {
            const auto kind = relationship_kind(r.type);
            if (!r.external && (kind == "header" || kind == "footer" || kind == "footnotes" || kind == "endnotes"))
                out.insert(resolve_target(pkg.main_part(), r.target));
        }
    }
    return out;
}

}  // namespace

struct Template::Impl {
    std::vector<ZipItem> fixed;
    std::vector<CompiledPart> compiled;
    // Package order: (true, index into compiled) or (false, index into fixed).
    std::vector<std::pair<bool, std::size_t>> order;

    // Renders every compiled part; throws Fault.
    std::vector<std::string> render_parts(const Map& context) const {
        std::vector<std::string> out;
        out.reserve(compiled.size());
        for (const auto& part : compiled) {
            std::string xml;
            xml.reserve(part.size_hint);
            expr::Scope scope;
            scope.globals = &context;
            render_body(part.body, scope, part, xml);
            out.push_back(std::move(xml));
        }
        return out;
    }
};

Template::Template() = default;
Template::~Template() = default;
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;

// out is changed at the very end, so a failed load leaves the template it held. A Fault from
// compiling becomes TemplateError, a PartDamaged becomes Damaged.
Outcome Template::load(const fs::path& file, Template& out, const TemplateOptions& options) {
    Package pkg;
    if (Outcome r = Package::read(file, pkg); !r.ok()) return r;
    auto impl = std::make_unique<Impl>();
    const std::set<std::string> rendered = text_parts(pkg);
    try {
        for (const Part& p : pkg.parts()) {
            std::optional<CompiledPart> c;
            if (rendered.count(p.name))
                c = compile_part(p.name, p.data, options.page_break_at_end && p.name == pkg.main_part());
            if (c) {
                impl->order.emplace_back(true, impl->compiled.size());
                impl->compiled.push_back(std::move(*c));
            } else {
                impl->order.emplace_back(false, impl->fixed.size());
                impl->fixed.push_back(make_zip_item(p.name, p.data));
            }
        }
    } catch (const Fault& e) {
        return Outcome::fail(Status::TemplateError, e.what());
    } catch (const PartDamaged& e) {
        return Outcome::fail(Status::Damaged, e.what());
    }
    out.impl_ = std::move(impl);
    return {};
}

// Needs a template filled by a successful load. Rendering is finished before the file is touched,
// so a Fault leaves an existing document as it was. The template itself does not change and can be
// rendered again with another context.
Outcome Template::render_to(const Map& context, const fs::path& file) const {
    std::vector<std::string> xml;
    try {
        xml = impl_->render_parts(context);
    } catch (const Fault& e) {
        return Outcome::fail(Status::TemplateError, e.what());
    }
    std::vector<ZipItem> items;
    items.reserve(xml.size());
    // Item i belongs to compiled[i], which lets order use one index for both. All items are in
    // place before pointers to them are taken.
    for (std::size_t i = 0; i < xml.size(); ++i) items.push_back(make_zip_item(impl_->compiled[i].name, xml[i]));
    std::vector<const ZipItem*> ptrs;
    ptrs.reserve(impl_->order.size());
    for (const auto& [is_compiled, k] : impl_->order) ptrs.push_back(is_compiled ? &items[k] : &impl_->fixed[k]);
    return write_zip(file, ptrs);
}

}  // namespace veltara::docx
