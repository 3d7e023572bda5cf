// Small .docx files built in code for the template and joining tests, and
// the text of a written document read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veltara::test {

struct DocxContent {
    std::string body;       // the inner XML of w:body, before its w:sectPr
    std::string header;     // inner XML of a default header ("" for none)
    std::string footer;     // inner XML of a default footer
    std::string footnote;   // inner XML of footnote 1 ("" for no footnotes part)
    bool numbering = false; // numbering.xml with lists numId 1 (decimal) and 2 (unused), a style "ListNum" numbered by 1
    bool image = false;     // word/media/image1.png, relationship "rIdImg"
};

void write_docx(const std::filesystem::path& file, const DocxContent& content);

// A paragraph of one run.
std::string para(const std::string& text);
// A paragraph whose text Word split into several runs: the pieces alternate
// bold and plain, with a spell-check mark and a bookmark between them.
std::string split_para(const std::vector<std::string>& pieces);
// A drawing that shows the image "rIdImg".
std::string image_para();
// A paragraph of list numId 1.
std::string list_para(const std::string& text);

// The text of a part of a written .docx ("" for the main document, else e.g.
// "word/header1.xml"): paragraphs joined by "\n", line breaks as "\n", tabs as "\t".
std::string docx_text(const std::filesystem::path& file, const std::string& part = "");
// The XML of a part as stored.
std::string docx_part(const std::filesystem::path& file, const std::string& part);

}  // namespace veltara::test
