#include "platform/docx/docx_xml.h"

#include <sstream>

namespace veltara::docx {

std::string namespace_prefix(pugi::xml_node element, std::string_view ns) {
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

std::string xml_escape_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string xml_escape_attribute(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string replace_every(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

std::string xml_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace veltara::docx
