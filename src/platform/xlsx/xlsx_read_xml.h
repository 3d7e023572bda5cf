// XML of workbook parts.
//
// Big parts (sheets, shared strings) go through XmlScanner: a pull scanner
// that reads the inflated part chunk by chunk into one reused buffer and
// hands out one token at a time, checking well-formedness as it goes (tag
// nesting, one root, entity and character references, UTF-8 of text). It
// knows no DTD: a DOCTYPE anywhere is refused, so no entity can expand.
// Small parts (workbook, relationships, styles) are parsed whole with pugixml
// through load_small_part(), which refuses a DOCTYPE the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/cell.h"

namespace veltara::xlsx {

// Malformed XML or a refused construct; carries no part name (callers add it).
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the scanner pulls its bytes from (a zip entry, a string in tests).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes, 0 at the end.
    virtual std::size_t read(char* buf, std::size_t n) = 0;
    // How many bytes the source likely holds (0 when unknown): a hint for
    // the size of the read buffer, never trusted.
    virtual std::size_t size_hint() const { return 0; }
};

class StringSource : public ByteSource {
public:
    explicit StringSource(std::string_view s) : s_(s) {}
    std::size_t read(char* buf, std::size_t n) override;
    std::size_t size_hint() const override { return s_.size(); }

private:
    std::string_view s_;
};

class XmlScanner {
public:
    enum class Token { Start, End, Text, Eof };

    struct Attr {
        std::string_view name;  // local name (prefix removed)
        std::string_view raw;   // value as written, references not yet decoded
    };

    // `buffer` is reused between scanners (its capacity is kept).
    XmlScanner(ByteSource& src, std::vector<char>& buffer);

    Token next();

    // For Start and End: the element's local name. For Start: whether it was
    // written as <x/> (no End token follows), and its attributes.
    std::string_view name() const { return name_; }
    bool self_closing() const { return self_closing_; }
    const std::vector<Attr>& attrs() const { return attrs_; }
    // Raw value of the attribute with this local name; false when there is none.
    bool attr(std::string_view local, std::string_view& raw) const;
    // Decoded attribute value (references resolved) appended to out.
    static void decode_attr(std::string_view raw, std::string& out);

    // For Text: the text decoded (references resolved, line ends normalised),
    // appended to out.
    void append_text(std::string& out) const;
    // True when a Text token holds only white space.
    bool text_is_space() const;

    // Skips the rest of the element whose Start was just returned.
    void skip_element();
    // Appends the text of the element whose Start was just returned (its
    // child elements skipped) and takes its End. The common case, text
    // straight followed by the end tag, is read without a token each.
    void element_text(std::string& out);
    std::size_t depth() const { return depth_; }

    // Largest single token (a tag or a run of text) the scanner accepts.
    static constexpr std::size_t kMaxToken = 64u << 20;

private:
    ByteSource& src_;
    std::vector<char>& buf_;
    std::size_t chunk_;  // bytes asked of the source at a time
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    bool root_seen_ = false;
    bool root_closed_ = false;

    std::string_view name_;
    bool self_closing_ = false;
    std::vector<Attr> attrs_;
    std::string_view text_;
    bool text_cdata_ = false;
    bool pending_end_ = false;  // an End token owed for <x/>

    // Qualified names of the open elements (not counting a pending <x/>), one
    // after another in one string; stack_ holds where each begins and how far
    // into it its local name begins.
    struct Open {
        std::size_t start;
        std::size_t local;
    };
    std::string stack_names_;
    std::vector<Open> stack_;
    std::size_t depth_ = 0;

    bool fill(std::size_t keep_from);
    void check_prolog();
    bool parse_start(std::size_t p, std::size_t& next);
    bool parse_end(std::size_t& next);
};

// Calls fn() at each Start inside the element whose Start was just returned,
// then takes that element's End. fn may read or skip the element it is
// called at; the children of one it leaves are visited too.
template <class Fn>
void for_each_inner_start(XmlScanner& x, Fn&& fn) {
    const std::size_t depth = x.depth();
    for (;;) {
        const XmlScanner::Token tok = x.next();
        if (tok == XmlScanner::Token::End && x.depth() < depth) return;
        if (tok == XmlScanner::Token::Start) fn();
    }
}

// Appends the UTF-8 form of a code point (at most 0x10FFFF).
void append_utf8(std::string& out, unsigned long cp);

// Attributes of the scanner's current start tag: a finite number, and an
// on/off flag ("1" or "true"); nullopt and false when absent or unreadable.
std::optional<double> attr_number(const XmlScanner& x, std::string_view name);
bool attr_flag(const XmlScanner& x, std::string_view name);

// Decodes character content: entity and character references, CR LF and
// lone CR to LF, UTF-8 checked. Throws XmlError.
void decode_xml_text(std::string_view raw, std::string& out, bool cdata = false);

// Parses a small part whole. Throws XmlError for malformed XML or a DOCTYPE.
void load_small_part(pugi::xml_document& doc, const std::string& xml);

// Local name of a pugixml node or attribute name ("r:id" -> "id").
std::string_view local_name(const char* qualified);
// First attribute with this local name (any prefix).
pugi::xml_attribute attr_local(const pugi::xml_node& node, std::string_view local);
// First child element with this local name (any prefix).
pugi::xml_node child_local(const pugi::xml_node& node, std::string_view local);

// Attribute and value texts of the workbook parts.
std::string_view trim_xml_blank(std::string_view s);           // XML white space at both ends
bool parse_xml_uint(std::string_view s, std::size_t& out);     // a whole number, blanks allowed
bool parse_xml_double(std::string_view s, double& out);        // a finite decimal number
// "2024-01-15", "2024-01-15T10:20:30" (a fraction and a zone are dropped).
bool parse_xml_iso_date(std::string_view s, DateTime& out);

}  // namespace veltara::xlsx
