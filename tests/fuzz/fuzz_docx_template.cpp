// Fuzzing the Word template engine. The input is the text of a paragraph,
// split at its NUL bytes into runs (as Word splits text); a template is built
// from it, rendered with a small row map, and two rendered documents are
// joined. A template error is the expected answer to bad input; anything else
// (crash, sanitizer report, other exception, a document that is no
// well-formed XML, hang) is a finding.
//
//   mkdir corpus && fuzz_docx_template -max_total_time=300 -timeout=20 -max_len=4096 corpus/
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/docx/docx_compose.h"
#include "platform/docx/docx_package.h"
#include "platform/docx/docx_template.h"
#include "platform/docx/docx_xml.h"
#include "support/zip_builder.h"

using namespace veltara;
namespace fs = std::filesystem;

namespace {

const char* kTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
const char* kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

std::string body_of(const std::uint8_t* data, std::size_t size) {
    std::string p = "<w:p><w:r><w:t xml:space=\"preserve\">";
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0') p += "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">";
        else p += docx::xml_escape_text(std::string(1, c));
    }
    return p + "</w:t></w:r></w:p>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("veltara-fuzz-docx-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    const std::string doc = std::string("<w:document xmlns:w=\"") + docx::kWordNamespace + "\"><w:body>" +
                            body_of(data, size) + "</w:body></w:document>";
    test::write_zip(dir / "t.docx", {{"[Content_Types].xml", kTypes}, {"_rels/.rels", kRels}, {"word/document.xml", doc}});
    docx::Template t;
    if (!docx::Template::load(dir / "t.docx", t).ok()) return 0;
    docx::Map row;
    row.set("x", docx::Value("a<&>\n\tb"));
    auto list = std::make_shared<docx::List>();
    list->emplace_back(std::shared_ptr<const docx::Map>(std::make_shared<docx::Map>(row)));
    row.set("items", docx::Value(std::shared_ptr<const docx::List>(list)));
    for (const char* name : {"a.docx", "b.docx"})
        if (!t.render_to(row, dir / name).ok()) return 0;
    docx::Composer c;
    if (!c.start(dir / "a.docx").ok() || !c.append(dir / "b.docx").ok() || !c.save(dir / "ab.docx").ok())
        __builtin_trap();
    docx::Package pkg;
    if (!docx::Package::read(dir / "ab.docx", pkg).ok()) __builtin_trap();
    pugi::xml_document x;
    const std::string* xml = pkg.find("word/document.xml");
    if (!xml || !x.load_buffer(xml->data(), xml->size())) __builtin_trap();
    return 0;
}
