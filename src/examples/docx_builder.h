// A small Word document (.docx) built in code: paragraphs of one run each,
// optionally bold, centred or larger, and simple tables with a bold first
// row. Enough for the example templates, whose tags ({{ name }}, {% if %},
// {%p for %}, {%tr for %}) are written as the text of a paragraph or a cell.
// Text is XML-escaped; everything is in "Times New Roman" 12 pt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veltara::examples {

struct ParagraphLook {
    bool bold = false;
    bool centered = false;
    int size_pt = 12;
};

class DocxBuilder {
public:
    DocxBuilder& paragraph(const std::string& text, const ParagraphLook& look = {});
    // A table whose rows are lists of cell texts; the first row is bold.
    DocxBuilder& table(const std::vector<std::vector<std::string>>& rows);
    // Writes the document; throws std::runtime_error naming the file when it
    // cannot be written.
    void save(const std::filesystem::path& file) const;

private:
    std::string body_;
};

}  // namespace veltara::examples
