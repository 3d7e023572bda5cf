/*
 * Builds a minimal .docx from strings of XML and reads the parts of a .docx back. write_docx wraps
 * the caller's fragments in whole parts, collects content types, relationships and section
 * properties on the way, and passes the finished entries to write_zip. The paragraph helpers
 * return fragments for DocxContent::body, and some lean on what write_docx adds: image_para needs
 * `image` set, list_para needs `numbering`. Text and fragments are pasted in unescaped, so an "&"
 * must arrive as "&amp;". docx_part and docx_text go the other way, through docx::Package.
 */
#include "support/docx_fixture.h"

#include <pugixml.hpp>
#include <stdexcept>

#include "platform/docx/docx_package.h"
#include "support/zip_builder.h"

namespace veltara::test {

namespace {

// Pasted into the root element of the parts that hold content, so a caller's fragment can use the
// prefixes w, r, wp, a and pic without declaring them. A fragment with another prefix has to
// declare it itself.
const char* kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

// An XML declaration may stand only at the very start of a part, so each part's string begins with
// this.
const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A 1x1 PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// ListNum carries the numbering in the style itself: a paragraph that only names the style is in
// list 1, without a w:numPr of its own. The style is left out without `numbering`, since its numId
// 1 would then point to a list that is not there.
std::string styles(bool numbering) {
    std::string s = std::string(kDecl) + "<w:styles " + kNs +
                    "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    if (numbering)
        s += "<w:style w:type=\"paragraph\" w:styleId=\"ListNum\"><w:name w:val=\"List Num\"/><w:basedOn w:val=\"Normal\"/>"
             "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>";
    return s + "</w:styles>";
}

// Both lists share abstractNum 0, whose one level shows "1.", "2." and so on. The schema wants
// each w:abstractNum before the first w:num, so a new definition goes ahead of the lists.
std::string numbering_xml() {
    return std::string(kDecl) + "<w:numbering " + kNs +
           "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
           "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
           // A second list, used by no paragraph (word processors leave such ones behind).
           "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/></w:num>"
           "</w:numbering>";
}

// `type` is just the last piece of the relationship's URI, such as "header". `target` is relative
// to the folder word/, because these relationships belong to word/document.xml.
void add_rel(std::string& rels, const std::string& id, const std::string& type, const std::string& target) {
    rels += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
            type + "\" Target=\"" + target + "\"/>";
}

}  // namespace

// The strings types, rels and sect stay open while the optional parts are added and are closed
// only after the last one; a part added later would miss its content type or its relationship.
void write_docx(const std::filesystem::path& file, const DocxContent& content) {
    std::string types = std::string(kDecl) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    std::string rels = std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    add_rel(rels, "rIdStyles", "styles", "styles.xml");
    std::vector<ZipEntry> entries;
    std::string sect = "<w:sectPr>";
    // Registers one part under word/ in the three places that must agree: content type,
    // relationship and zip entry. The Override is needed because the default for .xml is plain
    // application/xml. The relationship id comes from the type, "header" giving "rIdheader", so a
    // second part of the same type would repeat an id.
    auto part = [&](const std::string& name, const std::string& type, const std::string& ctype, const std::string& xml) {
        types += "<Override PartName=\"/word/" + name + "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
                 ctype + "+xml\"/>";
        add_rel(rels, "rId" + type, type, name);
        entries.push_back({"word/" + name, xml});
    };
    if (!content.header.empty()) {
        part("header1.xml", "header", "header", std::string(kDecl) + "<w:hdr " + kNs + ">" + content.header + "</w:hdr>");
        // The id must match the one part() builds from the type. Header and footer references also
        // have to come before w:pgSz inside w:sectPr, which is why the page size is appended last.
        sect += "<w:headerReference w:type=\"default\" r:id=\"rIdheader\"/>";
    }
    if (!content.footer.empty()) {
        part("footer1.xml", "footer", "footer", std::string(kDecl) + "<w:ftr " + kNs + ">" + content.footer + "</w:ftr>");
        sect += "<w:footerReference w:type=\"default\" r:id=\"rIdfooter\"/>";
    }
    // Ids -1 and 0 go to the two separator notes, so the caller's note is number 1. Nothing here
    // refers to it: the body needs its own w:footnoteReference with w:id="1" for the note to
    // appear in the text.
    if (!content.footnote.empty())
        part("footnotes.xml", "footnotes", "footnotes",
             std::string(kDecl) + "<w:footnotes " + kNs +
                 "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
                 "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>"
                 "<w:footnote w:id=\"1\">" + content.footnote + "</w:footnote></w:footnotes>");
    if (content.numbering) part("numbering.xml", "numbering", "numbering", numbering_xml());
    // The image does not go through part(): the Default entry for .png already gives its content
    // type, and its id is the fixed "rIdImg" that image_para embeds.
    if (content.image) {
        add_rel(rels, "rIdImg", "image", "media/image1.png");
        entries.push_back({"word/media/image1.png", kPng});
    }
    // Sizes are in twentieths of a point: 11906 / 20 = 595.3 pt by 841.9 pt, an upright A4 page.
    sect += "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
    types += "</Types>";
    rels += "</Relationships>";
    // The content types are complete only now, yet they go to the front, the customary first entry
    // of such a package.
    entries.insert(entries.begin(), {"[Content_Types].xml", types});
    entries.push_back({"_rels/.rels",
                       std::string(kDecl) +
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                           "</Relationships>"});
    // w:sectPr has to be the last child of w:body, so it follows the caller's XML.
    entries.push_back({"word/document.xml", std::string(kDecl) + "<w:document " + kNs + "><w:body>" + content.body + sect +
                                                "</w:body></w:document>"});
    entries.push_back({"word/_rels/document.xml.rels", rels});
    entries.push_back({"word/styles.xml", styles(content.numbering)});
    write_zip(file, entries);
}

// xml:space="preserve" keeps spaces at either end of the text, which a reader may otherwise drop.
std::string para(const std::string& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Pieces with an even index are plain and those with an odd one bold. {"a", "b", "c"} gives plain
// "a", a spelling mark, bold "b", an empty bookmark, plain "c"; joined, the text is still "abc".
std::string split_para(const std::vector<std::string>& pieces) {
    std::string p = "<w:p>";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) p += i % 2 ? "<w:proofErr w:type=\"spellStart\"/>" : "<w:bookmarkStart w:id=\"7\" w:name=\"m\"/><w:bookmarkEnd w:id=\"7\"/>";
        p += "<w:r>";
        if (i % 2) p += "<w:rPr><w:b/></w:rPr>";
        p += "<w:t xml:space=\"preserve\">" + pieces[i] + "</w:t></w:r>";
    }
    return p + "</w:p>";
}

// Extents are in EMU, 914400 to the inch, so 9525 is one pixel at 96 dpi, matching the 1x1 image.
std::string image_para() {
    return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
           "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"9525\" cy=\"9525\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr>"
           "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

std::string list_para(const std::string& text) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
}

// A part that is not in the package gives "", the same as an empty part; only a package that
// cannot be read throws.
std::string docx_part(const std::filesystem::path& file, const std::string& part) {
    docx::Package pkg;
    if (!docx::Package::read(file, pkg).ok()) throw std::runtime_error("cannot read " + file.string());
    const std::string* data = pkg.find(part);
    return data ? *data : std::string();
}

namespace {

// Walks the tree in document order. `in_para` is shared by the whole recursion and tells whether a
// paragraph has been met, so "\n" goes before each paragraph but the first: paragraphs "a", "" and
// "b" give "a\n\nb", with no newline at the end. Unknown elements are entered, which reaches text
// in tables and hyperlinks. Field codes and deleted text are skipped, and so is mc:Fallback, which
// repeats the content of its mc:Choice.
void collect_text(pugi::xml_node n, std::string& out, bool& in_para) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view name = c.name();
        if (name == "w:p") {
            if (in_para) out += "\n";
            in_para = true;
            collect_text(c, out, in_para);
        } else if (name == "w:t") {
            out += c.child_value();
        } else if (name == "w:br" || name == "w:cr") {
            out += "\n";
        } else if (name == "w:tab") {
            out += "\t";
        } else if (name != "w:instrText" && name != "w:delText" && name != "mc:Fallback") {
            collect_text(c, out, in_para);
        }
    }
}

}  // namespace

// Unlike docx_part, throws when the part is missing, so a test cannot take a lost header for an
// empty one.
std::string docx_text(const std::filesystem::path& file, const std::string& part) {
    docx::Package pkg;
    if (!docx::Package::read(file, pkg).ok()) throw std::runtime_error("cannot read " + file.string());
    const std::string* xml = pkg.find(part.empty() ? pkg.main_part() : part);
    if (!xml) throw std::runtime_error("no part " + part);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml->data(), xml->size(), docx::xml_parse_options())) throw std::runtime_error("bad XML in " + part);
    std::string out;
    bool in_para = false;
    collect_text(doc.document_element(), out, in_para);
    return out;
}

}  // namespace veltara::test
