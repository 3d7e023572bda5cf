// XML helpers shared by the template engine and the joining of documents:
// the names of WordprocessingML elements under the prefix a part uses, and
// escaping of text and attribute values.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace veltara::docx {

inline constexpr const char* kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A part whose XML cannot be read (internal to the docx module).
class PartDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The prefix bound to `ns` on the element (or its ancestors); "" when none is.
std::string namespace_prefix(pugi::xml_node element, std::string_view ns);
// The WordprocessingML prefix of a part's root element; "w" when none is declared.
std::string word_prefix(pugi::xml_node root);

// Element names under one prefix: "w:p", "w:r", ...
struct WordNames {
    explicit WordNames(std::string prefix);
    std::string prefixed(std::string_view local) const;
    std::string prefix;
    std::string p, r, t, br, body, sectPr, rPr, pPr, numPr, numId, ilvl, pStyle, tr, tc;
};

std::string xml_escape_text(std::string_view s);
std::string xml_escape_attribute(std::string_view s);
std::string replace_every(std::string s, std::string_view from, std::string_view to);

// The depth of the deepest element below `root` (found without recursion).
std::size_t element_depth(pugi::xml_node root);

// Serialises a node (with its subtree) as written in a part.
std::string xml_text(const pugi::xml_document& doc);

}  // namespace veltara::docx
