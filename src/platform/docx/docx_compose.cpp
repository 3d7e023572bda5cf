/*
 * Merges Word documents at the XML level: the first becomes a growing tree, and each further one
 * is loaded beside it, rewritten in its own tree and then copied in. Composer passes its calls to
 * Impl, which holds the master's trees, counters for fresh ids and three maps that are valid for
 * one appended document. The calls run start, then append per document, then save. An append
 * settles relationships, styles, lists, notes and object ids on the source's nodes first and
 * copies the body nodes last. The master's edited trees go back into the package only in save.
 */
#include "platform/docx/docx_compose.h"

#include <functional>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/folders.h"
#include "platform/docx/docx_xml.h"

namespace veltara::docx {

namespace {

constexpr const char* kRelTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kNumberingType = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";

// Cuts the prefix at the first colon, so "w:docPr" and "wp:docPr" both give "docPr"; a name
// without a colon comes back whole. Elements can so be recognised whatever prefix a document binds
// to their namespace.
std::string local_name(std::string_view name) {
    const auto colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// The whole text must be a number: "12" gives 12, while "", "abc" and "12x" give the fallback.
// Callers that look for an id keep the default -1, those that raise a counter pass 0.
long long to_number(const char* s, long long fallback = -1) {
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    return (end && end != s && *end == '\0') ? v : fallback;
}

// Visits the elements below n in document order, each parent before its children, and leaves n
// itself out. The callback runs before the descent, so children it adds to the visited element are
// walked too.
void walk(pugi::xml_node n, const std::function<void(pugi::xml_node)>& fn) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        fn(c);
        walk(c, fn);
    }
}

// Takes the roots themselves along, which walk does not: the content nodes are the body's own
// children, and a paragraph at that level needs handling like one inside a table.
void walk_all(const std::vector<pugi::xml_node>& roots, const std::function<void(pugi::xml_node)>& fn) {
    for (auto r : roots) {
        fn(r);
        walk(r, fn);
    }
}

// A null pointer, which is how a part that was not found arrives here, counts as failure just like
// malformed XML.
bool load_xml(pugi::xml_document& doc, const std::string* data) {
    return data && doc.load_buffer(data->data(), data->size(), xml_parse_options());
}

// A part's XML held as a tree while documents are joined.
struct XmlPart {
    // The name doubles as the loaded flag: once it is set, save writes the tree back under it.
    std::string name;  // "" when the package has no such part
    pugi::xml_document doc;
    bool loaded() const { return !name.empty(); }
    pugi::xml_node root() const { return doc.document_element(); }
};

// What one document holds beside its body, for the document being appended.
struct Source {
    // For the master this package holds the parts as read plus the imported ones; the trees below
    // are ahead of it until save.
    Package pkg;
    XmlPart main, rels, numbering, styles, footnotes, endnotes;
    std::string rel_prefix;  // the prefix of the relationships namespace in the main part
    WordNames w{"w"};
};

// Gives the part that the first relationship of this kind points to, resolved against the main
// part, or an empty text when there is none. load_part takes the empty name as an absent part.
std::string part_of_kind(const Package& pkg, const pugi::xml_document& rels, std::string_view kind) {
    for (pugi::xml_node r : rels.document_element().children("Relationship"))
        if (relationship_kind(r.attribute("Type").value()) == kind)
            return resolve_target(pkg.main_part(), r.attribute("Target").value());
    return {};
}

// An absent part is no error: the result is true and the part's name stays empty, so loaded()
// tells later steps to leave it alone. False means that a part which exists could not be parsed.
bool load_part(XmlPart& part, const Package& pkg, const std::string& name) {
    if (name.empty() || !pkg.has(name)) return true;
    part.name = name;
    return load_xml(part.doc, pkg.find(name));
}

// The main part and its relationships come first, since the numbering, styles and notes parts are
// found through those relationships. The prefixes are read last from the main root, and the later
// steps build their element names from them.
Outcome read_source(const fs::path& file, Source& s) {
    if (Outcome r = Package::read(file, s.pkg); !r.ok()) return r;
    if (!load_part(s.main, s.pkg, s.pkg.main_part()))
        return Outcome::fail(Status::Damaged, s.pkg.main_part() + " is no well-formed XML");
    const std::string rels_name = rels_part_of(s.pkg.main_part());
    // Set even when the part is missing, because save writes the relationships under this name in
    // either case.
    s.rels.name = rels_name;
    if (const std::string* rels = s.pkg.find(rels_name)) {
        if (!load_xml(s.rels.doc, rels)) return Outcome::fail(Status::Damaged, rels_name + " is no well-formed XML");
    } else {
        // A document without relationships gets an empty list, so that add_relationship has a root
        // to append to.
        s.rels.doc.append_child("Relationships").append_attribute("xmlns") =
            "http://schemas.openxmlformats.org/package/2006/relationships";
    }
    bool ok = load_part(s.numbering, s.pkg, part_of_kind(s.pkg, s.rels.doc, "numbering")) &&
              load_part(s.styles, s.pkg, part_of_kind(s.pkg, s.rels.doc, "styles")) &&
              load_part(s.footnotes, s.pkg, part_of_kind(s.pkg, s.rels.doc, "footnotes")) &&
              load_part(s.endnotes, s.pkg, part_of_kind(s.pkg, s.rels.doc, "endnotes"));
    if (!ok) return Outcome::fail(Status::Damaged, path_text(file) + ": a part is no well-formed XML");
    s.w = WordNames(word_prefix(s.main.root()));
    s.rel_prefix = namespace_prefix(s.main.root(), kRelNamespace);
    return {};
}

}  // namespace

// ---------------------------------------------------------------- the result

struct Composer::Impl {
    Source m;  // the master, growing
    pugi::xml_document types;
    // The keys are "rel", "docPr", "bookmark", "num", "abstractNum", "footnote", "endnote", and
    // "part:" followed by a part name; a key not met before starts at 0.
    std::map<std::string, int> counters;  // the next free number of each kind of id
    // Holds the master's relationship ids of whatever form, so that a fresh id cannot collide with
    // one that is not "rId" and a number.
    std::set<std::string> rel_ids;

    // Per appended document.
    std::map<std::string, std::string> rel_map;
    // Source part name to its name in the master, which is the same name where the part is shared
    // or the name was free.
    std::map<std::string, std::string> part_map;
    // Source list id to master list id, with -1 for a list that could not be brought over.
    std::map<long long, long long> num_map;

    Outcome start(const fs::path& file);
    Outcome append(const fs::path& file);
    Outcome save(const fs::path& file);

    void note_master_ids();
    int next(const std::string& kind) { return counters[kind]++; }
    // Lifts the counter above a number in use: after 7 is noted next gives 8, and noting 3 later
    // changes nothing.
    void raise(const std::string& kind, long long used) {
        if (counters[kind] <= used) counters[kind] = static_cast<int>(used + 1);
    }

    void merge_namespaces(const Source& s);
    std::vector<pugi::xml_node> body_content(const Source& s);
    void remap_relationships(Source& s, const std::vector<pugi::xml_node>& content);
    std::string import_relationship(Source& s, const std::string& id);
    std::string add_relationship(const std::string& type, const std::string& target, bool external);
    std::string import_part(Source& s, const std::string& name);
    std::string unique_part_name(const std::string& name);
    void copy_content_type(const Source& s, const std::string& from, const std::string& to);
    void import_styles(Source& s, const std::vector<pugi::xml_node>& content);
    void copy_style(Source& s, const std::string& id, std::set<std::string>& seen);
    void import_numbering(Source& s, const std::vector<pugi::xml_node>& content);
    long long import_num(Source& s, long long num_id);
    long long import_abstract(Source& s, long long abstract_id);
    void ensure_numbering();
    void number_styled_paragraphs(Source& s, const std::vector<pugi::xml_node>& content);
    void import_notes(Source& s, const std::vector<pugi::xml_node>& content, bool foot);
    void renumber_objects(const std::vector<pugi::xml_node>& content, const WordNames& w);
};

Outcome Composer::Impl::start(const fs::path& file) {
    if (Outcome r = read_source(file, m); !r.ok()) return r;
    // Parsed at the start because imported parts and a new numbering part add entries to this
    // tree; a package without content types is refused.
    if (!load_xml(types, m.pkg.find("[Content_Types].xml")))
        return Outcome::fail(Status::Damaged, "[Content_Types].xml is no well-formed XML");
    note_master_ids();
    return {};
}

// Records the ids the master already uses, so that next starts above the highest of each kind. It
// has to run before the first append; a master with rId1 to rId9 then gives rId10 to the first new
// relationship.
void Composer::Impl::note_master_ids() {
    for (pugi::xml_node r : m.rels.root().children("Relationship")) {
        const std::string id = r.attribute("Id").value();
        rel_ids.insert(id);
        // The 3 skips "rId"; a tail that is no number counts as 0.
        if (id.rfind("rId", 0) == 0) raise("rel", to_number(id.c_str() + 3, 0));
    }
    walk(m.main.root(), [&](pugi::xml_node n) {
        const std::string local = local_name(n.name());
        // A docPr carries a plain id attribute, while bookmark ids are in the word namespace and
        // need its prefix.
        if (local == "docPr") raise("docPr", to_number(n.attribute("id").value(), 0));
        if (local == "bookmarkStart" || local == "bookmarkEnd")
            raise("bookmark", to_number(n.attribute(m.w.prefixed("id").c_str()).value(), 0));
    });
    if (m.numbering.loaded()) {
        // The names outlive the loops: a range keeps only a pointer to its name.
        const std::string num = m.w.prefixed("num"), abstract = m.w.prefixed("abstractNum");
        for (pugi::xml_node n : m.numbering.root().children(num.c_str()))
            raise("num", to_number(n.attribute(m.w.prefixed("numId").c_str()).value(), 0));
        for (pugi::xml_node n : m.numbering.root().children(abstract.c_str()))
            raise("abstractNum", to_number(n.attribute(m.w.prefixed("abstractNumId").c_str()).value(), 0));
    }
    // Footnotes and endnotes are numbered apart, each kind with its own counter.
    for (const auto& notes : {std::pair{&m.footnotes, "footnote"}, std::pair{&m.endnotes, "endnote"}}) {
        const XmlPart* part = notes.first;
        const std::string kind = notes.second;
        if (!part->loaded()) continue;
        walk(part->root(), [&](pugi::xml_node n) {
            if (local_name(n.name()) == kind) raise(kind, to_number(n.attribute(m.w.prefixed("id").c_str()).value(), 0));
        });
    }
}

// Namespaces the appended content uses and the master root does not declare.
void Composer::Impl::merge_namespaces(const Source& s) {
    pugi::xml_node root = m.main.root();
    for (pugi::xml_attribute a : s.main.root().attributes()) {
        const std::string_view name = a.name();
        // Only prefixed declarations are taken, and a prefix the master declares keeps the
        // master's meaning. Without the added ones the copied elements could carry prefixes that
        // nothing declares.
        if (name.substr(0, 6) != "xmlns:" || root.attribute(a.name())) continue;
        root.append_attribute(a.name()) = a.value();
    }
}

// The nodes returned are handles into the source's tree, not copies: later steps edit them in
// place, and s has to live until append has copied them. Only a closing section element is left
// off; section properties inside earlier paragraphs stay there.
std::vector<pugi::xml_node> Composer::Impl::body_content(const Source& s) {
    std::vector<pugi::xml_node> out;
    pugi::xml_node body = s.main.root().child(s.w.body.c_str());
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(c);
    if (!out.empty() && s.w.sectPr == out.back().name()) out.pop_back();
    return out;
}

// Returns the id of an equal relationship (same type, target and mode) where there is one, so a
// link used in ten documents is stored once. Otherwise an entry with a fresh id is added.
std::string Composer::Impl::add_relationship(const std::string& type, const std::string& target, bool external) {
    for (pugi::xml_node r : m.rels.root().children("Relationship"))
        if (type == r.attribute("Type").value() && target == r.attribute("Target").value() &&
            external == (std::string_view(r.attribute("TargetMode").value()) == "External"))
            return r.attribute("Id").value();
    std::string id;
    do id = "rId" + std::to_string(next("rel"));
    while (rel_ids.count(id));
    rel_ids.insert(id);
    pugi::xml_node r = m.rels.root().append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type.c_str();
    r.append_attribute("Target") = target.c_str();
    if (external) r.append_attribute("TargetMode") = "External";
    return id;
}

// A target for a part of the master, relative to the main part's folder
// where it lies below it.
std::string target_from(const std::string& source_part, const std::string& part) {
    // With the main part word/document.xml, word/media/a.png becomes media/a.png, while
    // customXml/item1.xml lies outside word/ and becomes /customXml/item1.xml, counted from the
    // package root.
    const auto slash = source_part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : source_part.substr(0, slash + 1);
    if (!folder.empty() && part.rfind(folder, 0) == 0) return part.substr(folder.size());
    return "/" + part;
}

// Maps one id of the source to one of the master and remembers it, so that repeated uses of an
// image or link resolve alike. External targets are only listed anew; internal ones bring their
// part along through import_part. An id that leads to no relationship or no part comes back
// unchanged.
std::string Composer::Impl::import_relationship(Source& s, const std::string& id) {
    if (auto it = rel_map.find(id); it != rel_map.end()) return it->second;
    std::string result = id;
    for (pugi::xml_node r : s.rels.root().children("Relationship")) {
        if (id != r.attribute("Id").value()) continue;
        const std::string type = r.attribute("Type").value();
        const std::string target = r.attribute("Target").value();
        if (std::string_view(r.attribute("TargetMode").value()) == "External") {
            result = add_relationship(type, target, true);
        } else {
            // The old target is relative to the source's main part, the new one to the master's,
            // and the two may lie in different folders.
            const std::string part = import_part(s, resolve_target(s.pkg.main_part(), target));
            if (!part.empty()) result = add_relationship(type, target_from(m.pkg.main_part(), part), false);
        }
        break;
    }
    rel_map[id] = result;
    return result;
}

// Puts a number between stem and extension: word/media/image1.png becomes word/media/image1_0.png,
// and at the next clash image1_1.png. The counter is kept per original name, and names the master
// already holds are passed over.
std::string Composer::Impl::unique_part_name(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // A dot starts an extension only after the last slash; in a.b/item it belongs to the folder.
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_ext ? name.substr(0, dot) : name;
    const std::string ext = has_ext ? name.substr(dot) : "";
    std::string candidate;
    do candidate = stem + "_" + std::to_string(next("part:" + name)) + ext;
    while (m.pkg.has(candidate));
    return candidate;
}

// A part needs a content type, given by an Override for its name or a Default for its extension.
// An Override of the source is rewritten to the new part name; failing that, the source's Default
// is copied, unless the master has one for that extension already.
void Composer::Impl::copy_content_type(const Source& s, const std::string& from, const std::string& to) {
    pugi::xml_document other;
    if (!load_xml(other, s.pkg.find("[Content_Types].xml"))) return;
    // Part names in the content types begin with a slash, those in the package do not.
    const std::string from_name = "/" + from;
    for (pugi::xml_node o : other.document_element().children("Override")) {
        if (from_name != o.attribute("PartName").value()) continue;
        pugi::xml_node n = types.document_element().append_child("Override");
        n.append_attribute("PartName") = ("/" + to).c_str();
        n.append_attribute("ContentType") = o.attribute("ContentType").value();
        return;
    }
    const auto dot = to.rfind('.');
    if (dot == std::string::npos) return;
    const std::string ext = to.substr(dot + 1);
    for (pugi::xml_node d : types.document_element().children("Default"))
        if (ext == d.attribute("Extension").value()) return;
    for (pugi::xml_node d : other.document_element().children("Default")) {
        if (ext != d.attribute("Extension").value()) continue;
        types.document_element().prepend_copy(d);
        return;
    }
}

// Copies a part (and the parts it refers to) into the master; a part equal
// to one the master holds under the same name is shared. Returns its name in
// the master, "" when the source has no such part.
std::string Composer::Impl::import_part(Source& s, const std::string& name) {
    if (auto it = part_map.find(name); it != part_map.end()) return it->second;
    const std::string* data = s.pkg.find(name);
    if (!data) return {};
    const std::string* own = m.pkg.find(name);
    const std::string* rels = s.pkg.find(rels_part_of(name));
    const std::string* own_rels = m.pkg.find(rels_part_of(name));
    // Equal bytes are not enough for sharing: two charts with the same XML can name different
    // workbooks in their relationships.
    const bool same_rels = (!rels && !own_rels) || (rels && own_rels && *rels == *own_rels);
    if (own && *own == *data && same_rels) return part_map[name] = name;
    const std::string target = own ? unique_part_name(name) : name;
    // Entered before the references are followed: when two parts refer to each other, the inner
    // call finds the name here and the recursion ends.
    part_map[name] = target;
    m.pkg.set(target, *data);
    copy_content_type(s, name, target);
    if (rels) {
        pugi::xml_document rdoc;
        if (load_xml(rdoc, rels)) {
            for (pugi::xml_node r : rdoc.document_element().children("Relationship")) {
                if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
                const std::string sub = import_part(s, resolve_target(name, r.attribute("Target").value()));
                // The parts referred to may have been renamed, so their targets are written anew,
                // relative to this part's name in the master.
                if (!sub.empty()) r.attribute("Target").set_value(target_from(target, sub).c_str());
            }
            m.pkg.set(rels_part_of(target), xml_text(rdoc));
        }
    }
    return target;
}

// Rewrites each attribute in the relationships namespace, such as r:id or r:embed, on the nodes
// about to be copied. It may run just once per document: after rId3 has become rId9, a second pass
// would take rId9 for an id of the source.
void Composer::Impl::remap_relationships(Source& s, const std::vector<pugi::xml_node>& content) {
    if (s.rel_prefix.empty()) return;
    const std::string prefix = s.rel_prefix + ":";
    walk_all(content, [&](pugi::xml_node n) {
        for (pugi::xml_attribute a : n.attributes())
            if (std::string_view(a.name()).substr(0, prefix.size()) == prefix)
                a.set_value(import_relationship(s, a.value()).c_str());
    });
    // The master may bind the relationships namespace to another prefix.
    const std::string own = namespace_prefix(m.main.root(), kRelNamespace);
    // With r in the source and rel in the master, r:embed becomes rel:embed. merge_namespaces has
    // to come first, because it may have added the very declaration that was just looked up in the
    // master.
    if (!own.empty() && own != s.rel_prefix)
        walk_all(content, [&](pugi::xml_node n) {
            for (pugi::xml_attribute a : n.attributes())
                if (std::string_view(a.name()).substr(0, prefix.size()) == prefix)
                    a.set_name((own + ":" + local_name(a.name())).c_str());
        });
}

// ---------------------------------------------------------------- styles

void Composer::Impl::copy_style(Source& s, const std::string& id, std::set<std::string>& seen) {
    // The seen set stops circles: a paragraph style and its character style often link to each
    // other, and next may name the style itself. An empty id comes from a missing link element.
    if (id.empty() || !seen.insert(id).second) return;
    const std::string style = s.w.prefixed("style"), style_id = s.w.prefixed("styleId");
    pugi::xml_node root = m.styles.root();
    for (pugi::xml_node st : root.children(style.c_str()))
        if (id == st.attribute(style_id.c_str()).value()) return;
    for (pugi::xml_node st : s.styles.root().children(style.c_str())) {
        if (id != st.attribute(style_id.c_str()).value()) continue;
        root.append_copy(st);
        // The styles a copied one leans on come along; a basedOn that names a style the result
        // lacks would lose the inherited formatting.
        for (const char* link : {"basedOn", "next", "link"})
            copy_style(s, st.child(s.w.prefixed(link).c_str()).attribute(s.w.prefixed("val").c_str()).value(), seen);
        return;
    }
}

// Brings in only styles the content uses, found through the three elements that name a paragraph,
// character or table style.
void Composer::Impl::import_styles(Source& s, const std::vector<pugi::xml_node>& content) {
    if (!m.styles.loaded() || !s.styles.loaded()) return;
    std::set<std::string> seen;
    const std::string val = s.w.prefixed("val");
    walk_all(content, [&](pugi::xml_node n) {
        const std::string local = local_name(n.name());
        if (local == "pStyle" || local == "rStyle" || local == "tblStyle") copy_style(s, n.attribute(val.c_str()).value(), seen);
    });
}

// ---------------------------------------------------------------- numbering

void Composer::Impl::ensure_numbering() {
    // Makes the numbering part when the first list is imported into a master without one. A new
    // part takes a tree, a relationship from the main part and a content type; a word processor
    // would not find the lists if one were missing.
    if (m.numbering.loaded()) return;
    m.numbering.name = "word/numbering.xml";
    while (m.pkg.has(m.numbering.name)) m.numbering.name = unique_part_name("word/numbering.xml");
    pugi::xml_node root = m.numbering.doc.append_child(m.w.prefixed("numbering").c_str());
    root.append_attribute(("xmlns:" + m.w.prefix).c_str()) = kWordNamespace;
    add_relationship(std::string(kRelTypeBase) + "numbering", target_from(m.pkg.main_part(), m.numbering.name), false);
    pugi::xml_node o = types.document_element().append_child("Override");
    o.append_attribute("PartName") = ("/" + m.numbering.name).c_str();
    o.append_attribute("ContentType") = kNumberingType;
}

// Returns the master's id for a list definition, reusing an equal one and copying it otherwise; -1
// means the source has no such definition. Documents made from one template can so share a
// definition.
long long Composer::Impl::import_abstract(Source& s, long long abstract_id) {
    const std::string abstract = s.w.prefixed("abstractNum"), aid = s.w.prefixed("abstractNumId");
    pugi::xml_node found;
    for (pugi::xml_node a : s.numbering.root().children(abstract.c_str()))
        if (to_number(a.attribute(aid.c_str()).value()) == abstract_id) found = a;
    if (!found) return -1;
    // The master's abstract definitions are compared without their ids.
    auto text_without_id = [&](pugi::xml_node a) {
        // The copy in a scratch document lets the id be removed without touching either tree.
        pugi::xml_document d;
        pugi::xml_node c = d.append_copy(a);
        c.remove_attribute(aid.c_str());
        std::ostringstream out;
        c.print(out, "", pugi::format_raw);
        return out.str();
    };
    const std::string wanted = text_without_id(found);
    for (pugi::xml_node a : m.numbering.root().children(abstract.c_str()))
        if (text_without_id(a) == wanted) return to_number(a.attribute(aid.c_str()).value());
    const long long id = next("abstractNum");
    // In a numbering part the abstractNum elements have to stand before the first num, so the copy
    // goes in front of it; appending is right only while there is no num yet.
    pugi::xml_node first_num = m.numbering.root().child(s.w.prefixed("num").c_str());
    pugi::xml_node copy = first_num ? m.numbering.root().insert_copy_before(found, first_num)
                                    : m.numbering.root().append_copy(found);
    copy.attribute(aid.c_str()).set_value(std::to_string(id).c_str());
    return id;
}

// A new list instance for the appended document: the same definition, every
// level starting anew.
long long Composer::Impl::import_num(Source& s, long long num_id) {
    // Paragraphs of one list share one new id; without this lookup each paragraph would get an
    // instance of its own and start at 1 again.
    if (auto it = num_map.find(num_id); it != num_map.end()) return it->second;
    long long result = -1;
    const std::string num = s.w.prefixed("num"), nid = s.w.prefixed("numId"), aid = s.w.prefixed("abstractNumId"),
                      val = s.w.prefixed("val");
    for (pugi::xml_node n : s.numbering.root().children(num.c_str())) {
        if (to_number(n.attribute(nid.c_str()).value()) != num_id) continue;
        // Here abstractNumId is a child element with a val attribute; on the definition itself it
        // is an attribute.
        const long long abstract = import_abstract(s, to_number(n.child(aid.c_str()).attribute(val.c_str()).value()));
        if (abstract < 0) break;
        result = next("num");
        pugi::xml_node copy = m.numbering.root().append_copy(n);
        copy.attribute(nid.c_str()).set_value(std::to_string(result).c_str());
        copy.child(aid.c_str()).attribute(val.c_str()).set_value(std::to_string(abstract).c_str());
        // Levels the source overrides are noted first, so that none gets a second override.
        std::set<std::string> overridden;
        const std::string override_name = s.w.prefixed("lvlOverride");
        for (pugi::xml_node o : copy.children(override_name.c_str()))
            overridden.insert(o.attribute(s.w.prefixed("ilvl").c_str()).value());
        // A list has nine levels, 0 to 8. Those without an override get a start of 1, because
        // instances that share a definition otherwise count on from one another. With an override
        // for level 0 present, levels 1 to 8 are added.
        for (int level = 0; level < 9; ++level) {
            if (overridden.count(std::to_string(level))) continue;
            pugi::xml_node o = copy.append_child(s.w.prefixed("lvlOverride").c_str());
            o.append_attribute(s.w.prefixed("ilvl").c_str()) = level;
            o.append_child(s.w.prefixed("startOverride").c_str()).append_attribute(val.c_str()) = 1;
        }
        break;
    }
    // A failure is stored too, as -1, so the source is searched once per id.
    num_map[num_id] = result;
    return result;
}

// The list a paragraph style gives its paragraphs (through its base styles), or nothing.
std::optional<std::pair<long long, std::string>> style_numbering(const Source& s, const std::string& style_id) {
    const std::string style = s.w.prefixed("style"), sid = s.w.prefixed("styleId"), val = s.w.prefixed("val");
    std::string id = style_id;
    // Follows basedOn from style to style, nearest first, so a style's own list wins over that of
    // its base. The bound of 16 ends the walk when styles are based on each other in a circle; an
    // empty id, as from a paragraph without a style, gives nothing.
    for (int depth = 0; depth < 16 && !id.empty(); ++depth) {
        pugi::xml_node found;
        for (pugi::xml_node st : s.styles.root().children(style.c_str()))
            if (id == st.attribute(sid.c_str()).value()) found = st;
        if (!found) return std::nullopt;
        pugi::xml_node num_pr = found.child(s.w.pPr.c_str()).child(s.w.numPr.c_str());
        if (num_pr.child(s.w.numId.c_str())) {
            // A heading without numPr, based on a style with numId 3 and no ilvl, gives the pair 3
            // and "0".
            const std::string ilvl = num_pr.child(s.w.ilvl.c_str()).attribute(val.c_str()).value();
            return std::pair{to_number(num_pr.child(s.w.numId.c_str()).attribute(val.c_str()).value()),
                             ilvl.empty() ? std::string("0") : ilvl};
        }
        id = found.child(s.w.prefixed("basedOn").c_str()).attribute(val.c_str()).value();
    }
    return std::nullopt;
}

// Paragraphs numbered by their style get the list of their own document
// written on them, so that they begin anew like the lists of that document.
void Composer::Impl::number_styled_paragraphs(Source& s, const std::vector<pugi::xml_node>& content) {
    if (!s.styles.loaded()) return;
    const std::string val = s.w.prefixed("val");
    walk_all(content, [&](pugi::xml_node p) {
        if (s.w.p != p.name()) return;
        pugi::xml_node ppr = p.child(s.w.pPr.c_str());
        // Numbering written on the paragraph beats that of its style, also a numId of 0, which
        // switches it off.
        if (ppr.child(s.w.numPr.c_str())) return;
        const auto num = style_numbering(s, ppr.child(s.w.pStyle.c_str()).attribute(val.c_str()).value());
        if (!num || num->first <= 0) return;
        if (!ppr) ppr = p.prepend_child(s.w.pPr.c_str());
        pugi::xml_node style = ppr.child(s.w.pStyle.c_str());
        pugi::xml_node numpr = style ? ppr.insert_child_after(s.w.numPr.c_str(), style) : ppr.prepend_child(s.w.numPr.c_str());
        // The level goes in before the list id, the order the format lays down inside numPr.
        numpr.append_child(s.w.ilvl.c_str()).append_attribute(val.c_str()) = num->second.c_str();
        numpr.append_child(s.w.numId.c_str()).append_attribute(val.c_str()) = std::to_string(num->first).c_str();
    });
}

void Composer::Impl::import_numbering(Source& s, const std::vector<pugi::xml_node>& content) {
    if (!s.numbering.loaded()) return;
    // Has to come before the walk below: it writes list ids of the source, which the walk then
    // turns into ids of the master like those that already stood there.
    number_styled_paragraphs(s, content);
    const std::string val = s.w.prefixed("val");
    walk_all(content, [&](pugi::xml_node n) {
        if (s.w.numId != n.name() || s.w.numPr != n.parent().name()) return;
        const long long id = to_number(n.attribute(val.c_str()).value());
        if (id <= 0) return;  // 0 takes the numbering off
        // Called only now, so a document without lists leaves a master without numbering as it is.
        ensure_numbering();
        const long long mapped = import_num(s, id);
        if (mapped > 0) n.attribute(val.c_str()).set_value(std::to_string(mapped).c_str());
    });
}

// ---------------------------------------------------------------- notes, drawings, bookmarks

void Composer::Impl::import_notes(Source& s, const std::vector<pugi::xml_node>& content, bool foot) {
    const std::string kind = foot ? "footnote" : "endnote";
    XmlPart& from = foot ? s.footnotes : s.endnotes;
    XmlPart& to = foot ? m.footnotes : m.endnotes;
    if (!from.loaded()) return;
    const std::string reference = s.w.prefixed(kind + "Reference"), note = s.w.prefixed(kind), id = s.w.prefixed("id");
    walk_all(content, [&](pugi::xml_node n) {
        if (reference != n.name()) return;
        if (!to.loaded()) return;  // the master has no notes part: the reference stays without its note
        const long long old_id = to_number(n.attribute(id.c_str()).value());
        for (pugi::xml_node x : from.root().children(note.c_str())) {
            if (to_number(x.attribute(id.c_str()).value()) != old_id) continue;
            // The copied note and its reference get the same fresh number: with 4 the highest in
            // the master, the first imported note becomes 5, whatever it was before.
            const long long new_id = next(kind);
            to.root().append_copy(x).attribute(id.c_str()).set_value(std::to_string(new_id).c_str());
            n.attribute(id.c_str()).set_value(std::to_string(new_id).c_str());
            break;
        }
    });
}

// Gives drawings fresh ids one by one but shifts bookmarks by a common amount, because a
// bookmarkStart and its bookmarkEnd must keep the same id. With the counter at 12, bookmarks 0 and
// 3 become 12 and 15, and the next document starts at 16.
void Composer::Impl::renumber_objects(const std::vector<pugi::xml_node>& content, const WordNames& w) {
    const int bookmark_base = counters["bookmark"];
    long long highest = -1;
    const std::string id = w.prefixed("id");
    walk_all(content, [&](pugi::xml_node n) {
        const std::string local = local_name(n.name());
        if (local == "docPr") {
            n.attribute("id").set_value(next("docPr"));
        } else if (local == "bookmarkStart" || local == "bookmarkEnd") {
            const long long old = to_number(n.attribute(id.c_str()).value(), 0);
            n.attribute(id.c_str()).set_value(std::to_string(bookmark_base + old).c_str());
            highest = std::max(highest, bookmark_base + old);
        }
    });
    // Without a bookmark in the content highest is still -1, and the counter stays where it is.
    raise("bookmark", highest);
}

// ---------------------------------------------------------------- append and save

Outcome Composer::Impl::append(const fs::path& file) {
    Source s;
    // Nothing of the master changes before the source has been read in full, so a damaged document
    // leaves the result as it was.
    if (Outcome r = read_source(file, s); !r.ok()) return r;
    // Ids and part names mean something only within one source; entries left from the document
    // before would lead to its images and lists.
    rel_map.clear();
    part_map.clear();
    num_map.clear();
    const std::vector<pugi::xml_node> content = body_content(s);
    merge_namespaces(s);
    remap_relationships(s, content);
    import_styles(s, content);
    import_numbering(s, content);
    import_notes(s, content, true);
    import_notes(s, content, false);
    renumber_objects(content, s.w);
    pugi::xml_node body = m.main.root().child(m.w.body.c_str());
    pugi::xml_node last = body.last_child();
    while (last && last.type() != pugi::node_element) last = last.previous_sibling();
    // The master's closing section properties have to remain the last element of the body, so the
    // content goes in before them; inserting before the same node each time keeps the order.
    const bool before_sect = last && m.w.sectPr == last.name();
    for (pugi::xml_node c : content) {
        if (before_sect) body.insert_copy_before(c, last);
        else body.append_copy(c);
    }
    return {};
}

// Puts the trees over the older bytes in the package before writing it. Optional parts are
// included only when loaded, which covers a numbering part made on the way.
Outcome Composer::Impl::save(const fs::path& file) {
    m.pkg.set(m.pkg.main_part(), xml_text(m.main.doc));
    m.pkg.set(m.rels.name, xml_text(m.rels.doc));
    m.pkg.set("[Content_Types].xml", xml_text(types));
    for (XmlPart* p : {&m.numbering, &m.styles, &m.footnotes, &m.endnotes})
        if (p->loaded()) m.pkg.set(p->name, xml_text(p->doc));
    return m.pkg.save(file);
}

Composer::Composer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because the unique_ptr has to delete it.
Composer::~Composer() = default;

Outcome Composer::start(const fs::path& master) {
    // A fresh Impl drops the trees, counters and maps of an earlier run, so one Composer can build
    // several results in turn.
    impl_ = std::make_unique<Impl>();
    return impl_->start(master);
}

Outcome Composer::append(const fs::path& document) { return impl_->append(document); }

Outcome Composer::save(const fs::path& file) { return impl_->save(file); }

}  // namespace veltara::docx
