/*
 * Builds a simple Word document as WordprocessingML text and writes it as a zip package. Calls to
 * paragraph and table append to one shared body string, so the document follows the order of the
 * calls, and both return the builder for chaining. The save method wraps that body with the page
 * setup and adds the fixed parts that make it a valid package; it leaves the body unchanged, so
 * more content can follow and be saved again.
 */
#include "examples/docx_builder.h"

#include <stdexcept>

#include "core/folders.h"
#include "platform/docx/docx_package.h"
#include "platform/docx/docx_xml.h"

namespace veltara::examples {

namespace {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// A4 with margins of 3 cm on the left and 1.5 cm on the right, in twips.
constexpr int kPageWidth = 11906, kLeftMargin = 1701, kRightMargin = 850;
// 11906 - 1701 - 850 = 9355 twips.
constexpr int kTextWidth = kPageWidth - kLeftMargin - kRightMargin;
const char* const kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string run(const std::string& text, bool bold, int size_pt) {
    std::string props;
    if (bold) props += "<w:b/>";
    // Word counts font sizes in half-points, so 14 pt is written as 28. Size 12 is left out
    // because styles sets it as the default; the two have to change together.
    if (size_pt != 12) props += "<w:sz w:val=\"" + std::to_string(size_pt * 2) + "\"/>";
    // Without xml:space="preserve" leading and trailing blanks of the text could be lost, and
    // escaping keeps characters such as & and < from breaking the XML.
    return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
           docx::xml_escape_text(text) + "</w:t></w:r>";
}

std::string paragraph_xml(const std::string& text, const ParagraphLook& look) {
    std::string p = "<w:p>";
    // Paragraph properties have to come before the runs. An empty text gives a paragraph without a
    // run, which shows as a blank line.
    if (look.centered) p += "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    if (!text.empty()) p += run(text, look.bold, look.size_pt);
    return p + "</w:p>";
}

// The document and the styles need their own entries, since the default for the xml extension
// names only a general type. A further part would need an entry here, a relationship and an item
// in save.
std::string content_types() {
    return std::string(kDeclaration) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "</Types>";
}

// The entry point of the package: a reader finds the main document through this relationship.
std::string package_rels() {
    return std::string(kDeclaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>";
}

// The target is relative to the folder of the document, so it means word/styles.xml. The id rId1
// may occur again because ids are unique only within one relationships part.
std::string document_rels() {
    return std::string(kDeclaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
           "Target=\"styles.xml\"/></Relationships>";
}

// Times New Roman 12 pt, a little space after each paragraph, and a table
// style with thin borders.
std::string styles() {
    // Font size 24 is in half-points (12 pt), spacing 120 in twips (6 pt) and border size 4 in
    // eighths of a point (0.5 pt). The style id "Grid" is the one that table refers to.
    return std::string(kDeclaration) + "<w:styles " + kWordNs +
           "><w:docDefaults><w:rPrDefault><w:rPr>"
           "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/>"
           "<w:sz w:val=\"24\"/><w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault>"
           "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:pPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
           "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
           "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
           "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
           "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
           "</w:tblBorders></w:tblPr></w:style></w:styles>";
}

}  // namespace

DocxBuilder& DocxBuilder::paragraph(const std::string& text, const ParagraphLook& look) {
    body_ += paragraph_xml(text, look);
    return *this;
}

DocxBuilder& DocxBuilder::table(const std::vector<std::vector<std::string>>& rows) {
    // The columns share the width between the page margins.
    const std::size_t cols = rows.empty() ? 1 : rows.front().size();
    // Whole division: three columns get 9355 / 3 = 3118 twips each and the one left over is
    // dropped. The first row sets the column count, so the other rows should have as many cells.
    const std::string width = std::to_string(kTextWidth / static_cast<int>(cols));
    body_ += "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < cols; ++c) body_ += "<w:gridCol w:w=\"" + width + "\"/>";
    body_ += "</w:tblGrid>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        body_ += "<w:tr>";
        // The first row is bold as the heading. A table cell must hold at least one paragraph,
        // which paragraph_xml gives even for an empty text.
        for (const auto& cell : rows[r]) body_ += "<w:tc>" + paragraph_xml(cell, {.bold = r == 0}) + "</w:tc>";
        body_ += "</w:tr>";
    }
    // Word needs a paragraph after a table.
    body_ += "</w:tbl><w:p/>";
    return *this;
}

void DocxBuilder::save(const std::filesystem::path& file) const {
    // The section properties must be the last element of the body, so they are added here and not
    // kept in body_, where later content would follow them.
    const std::string document = std::string(kDeclaration) + "<w:document " + kWordNs + "><w:body>" + body_ +
                                 "<w:sectPr><w:pgSz w:w=\"" + std::to_string(kPageWidth) + "\" w:h=\"16838\"/>"
                                 "<w:pgMar w:top=\"1134\" w:right=\"" + std::to_string(kRightMargin) +
                                 "\" w:bottom=\"1134\" w:left=\"" + std::to_string(kLeftMargin) + "\"/>"
                                 "</w:sectPr></w:body></w:document>";
    const std::vector<docx::ZipItem> items = {
        docx::make_zip_item("[Content_Types].xml", content_types()),
        docx::make_zip_item("_rels/.rels", package_rels()),
        docx::make_zip_item("word/document.xml", document),
        docx::make_zip_item("word/_rels/document.xml.rels", document_rels()),
        docx::make_zip_item("word/styles.xml", styles()),
    };
    // The pointers refer to the elements of items, which is const and outlives the write, so they
    // stay valid.
    std::vector<const docx::ZipItem*> pointers;
    for (const auto& item : items) pointers.push_back(&item);
    const docx::Outcome written = docx::write_zip(file, pointers);
    // A failed write becomes an exception that names the file and carries the writer's detail.
    if (!written.ok()) throw std::runtime_error("не удалось записать файл " + path_text(file) + ": " + written.detail);
}

}  // namespace veltara::examples
