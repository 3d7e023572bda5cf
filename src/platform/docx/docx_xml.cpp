/*
 * Finds the prefix a part binds to a namespace, builds element names with it, and escapes,
 * measures and serialises XML. The prefix found by word_prefix() is what WordNames needs to spell
 * its names, so they match a part that binds WordprocessingML to something other than "w".
 */
#include "platform/docx/docx_xml.h"

#include <algorithm>
#include <sstream>

namespace veltara::docx {

std::string namespace_prefix(pugi::xml_node element, std::string_view ns) {
    // The walk goes outward, so the nearest declaration wins; it ends at the document node, which
    // is not an element.
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view name = a.name();
            if (name.substr(0, 6) == "xmlns:" && ns == a.value()) return std::string(name.substr(6));
        }
    }
    return {};
}

std::string word_prefix(pugi::xml_node root) {
    std::string p = namespace_prefix(root, kWordNamespace);
    return p.empty() ? "w" : p;
}

// The prefix is set in the initialiser because prefixed() reads it for the names below.
WordNames::WordNames(std::string prefix_) : prefix(std::move(prefix_)) {
    p = prefixed("p");
    r = prefixed("r");
    t = prefixed("t");
    br = prefixed("br");
    body = prefixed("body");
    sectPr = prefixed("sectPr");
    rPr = prefixed("rPr");
    pPr = prefixed("pPr");
    numPr = prefixed("numPr");
    numId = prefixed("numId");
    ilvl = prefixed("ilvl");
    pStyle = prefixed("pStyle");
    tr = prefixed("tr");
    tc = prefixed("tc");
}

std::string WordNames::prefixed(std::string_view local) const { return prefix + ":" + std::string(local); }

namespace {

// Text keeps its white space as it is; in an attribute value the double
// quote and the white space characters are written as references.
std::string xml_escape(std::string_view s, bool attribute) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\r': out += attribute ? "&#13;" : "\r"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string xml_escape_text(std::string_view s) { return xml_escape(s, false); }

std::string xml_escape_attribute(std::string_view s) { return xml_escape(s, true); }

std::string replace_every(std::string s, std::string_view from, std::string_view to) {
    // An empty `from` matches at every position, so the loop below would not end.
    if (from.empty()) return s;
    // The search resumes behind the inserted text, so replacing "&" by "&amp;" does not meet its
    // own ampersand again.
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

// Walks by sibling and parent links. With root > a > b, stepping from a into b makes deepest 1 and
// the result 2; a root without children also gives 1.
std::size_t element_depth(pugi::xml_node root) {
    std::size_t depth = 0, deepest = 0;
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        if (n.first_child()) {
            n = n.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        while (n != root && !n.next_sibling()) {
            // The step up to root takes depth below zero and wraps it, but the outer loop then
            // ends without reading it.
            n = n.parent();
            --depth;
        }
        if (n != root) n = n.next_sibling();
    }
    return deepest + 1;
}

std::string xml_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace veltara::docx
