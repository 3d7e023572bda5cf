// Joining documents: bodies in order, images shared, lists begin anew in
// every appended document, notes and drawing ids renumbered, every
// relationship resolvable; LibreOffice opens the result.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <regex>
#include <set>

#include "platform/docx/docx_compose.h"
#include "platform/docx/docx_package.h"
#include "platform/docx/docx_template.h"
#include "support/docx_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::test;

namespace {

// Writes one template and renders it once per name, into r0.docx, r1.docx and so on, returned in
// the order of names. The page break is a load option, so the results share it. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
std::vector<fs::path> render_rows(const fs::path& dir, const DocxContent& content, const std::vector<std::string>& names,
                                  bool page_break) {
    write_docx(dir / "t.docx", content);
    docx::Template t;
    docx::TemplateOptions o;
    o.page_break_at_end = page_break;
    EXPECT_TRUE(docx::Template::load(dir / "t.docx", t, o).ok());
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < names.size(); ++i) {
        docx::Map m;
        m.set("ФИО", docx::Value(names[i]));
        files.push_back(dir / ("r" + std::to_string(i) + ".docx"));
        EXPECT_TRUE(t.render_to(m, files.back()).ok());
    }
    return files;
}

// The first file becomes the base through start(), the others are appended in order, and the first
// failure is returned before save() is reached. files must hold at least one path.
docx::Outcome join(const std::vector<fs::path>& files, const fs::path& target) {
    docx::Composer c;
    if (auto r = c.start(files[0]); !r.ok()) return r;
    for (std::size_t i = 1; i < files.size(); ++i)
        if (auto r = c.append(files[i]); !r.ok()) return r;
    return c.save(target);
}

// Counts matches that do not overlap, since the search resumes behind each match. what must not be
// empty: an empty text is found again at the same position, and the loop would not end.
std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
    return n;
}

}  // namespace

TEST(DocxCompose, KeepsEveryAppendedDocumentIntact) {
    TempDir dir;
    DocxContent content;
    // Gathers what joining has to share or renumber: a picture, two list paragraphs, a paragraph
    // numbered by its style alone, a bookmark and a footnote reference.
    content.body = para("Документ {{ ФИО }}") + image_para() + list_para("первый") + list_para("второй") +
                "<w:p><w:pPr><w:pStyle w:val=\"ListNum\"/></w:pPr><w:r><w:t>по стилю</w:t></w:r></w:p>" +
                "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:r><w:t>сноска</w:t></w:r>"
                "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>";
    content.image = true;
    content.numbering = true;
    content.footnote = para("Примечание {{ ФИО }}");
    content.header = para("Шапка");
    const auto files = render_rows(dir.path(), content, {"Иванов", "Петров", "Сидоров"}, true);
    ASSERT_TRUE(join(files, dir / "all.docx").ok());

    // Each document ends with its page break: a paragraph holding a line break.
    auto one = [](const std::string& name) { return "Документ " + name + "\n\nпервый\nвторой\nпо стилю\nсноска\n\n"; };
    EXPECT_EQ(docx_text(dir / "all.docx"), one("Иванов") + "\n" + one("Петров") + "\n" + one("Сидоров"));
    docx::Package pkg;
    ASSERT_TRUE(docx::Package::read(dir / "all.docx", pkg).ok());
    const std::string doc = *pkg.find("word/document.xml");
    // Three page breaks, one section at the end, the image shared.
    EXPECT_EQ(count(doc, "w:type=\"page\""), 3u);
    EXPECT_EQ(count(doc, "<w:sectPr"), 1u);
    std::size_t media = 0;
    // rfind with position 0 can match at the start only, so this is a prefix test whose true
    // counts as 1.
    for (const auto& p : pkg.parts()) media += p.name.rfind("word/media/", 0) == 0;
    EXPECT_EQ(media, 1u);
    // Drawing and bookmark ids are unique.
    std::set<std::string> docpr, bookmarks;
    const std::regex id_re("<wp:docPr id=\"(\\d+)\""), bm_re("<w:bookmarkStart w:id=\"(\\d+)\"");
    for (std::sregex_iterator it(doc.begin(), doc.end(), id_re), end; it != end; ++it) docpr.insert((*it)[1]);
    for (std::sregex_iterator it(doc.begin(), doc.end(), bm_re), end; it != end; ++it) bookmarks.insert((*it)[1]);
    // The sets drop repeats, so three entries mean three different ids; an id copied unchanged
    // from the template would leave fewer.
    EXPECT_EQ(docpr.size(), 3u);
    EXPECT_EQ(bookmarks.size(), 3u);
    // Each appended document has lists of its own that begin at 1, and its
    // style-numbered paragraph uses them.
    const std::string numbering = *pkg.find("word/numbering.xml");
    // Two entries of the first document plus one for each of the two appended ones make four.
    EXPECT_EQ(count(numbering, "<w:num "), 4u);
    for (const char* id : {"1", "2", "3", "4"})
        EXPECT_EQ(count(numbering, std::string("<w:num w:numId=\"") + id + "\""), 1u) << id;
    EXPECT_EQ(count(numbering, "<w:abstractNum "), 1u);
    // Two new lists with nine levels each, every level restarted at 1: 2 * 9 = 18.
    EXPECT_EQ(count(numbering, "<w:startOverride w:val=\"1\"/>"), 18u);
    // The first document keeps id 1 on its two list paragraphs; its style-numbered one has no id
    // written in the body.
    EXPECT_EQ(count(doc, "<w:numId w:val=\"1\"/>"), 2u);
    // Three uses per appended document: two list paragraphs and the style-numbered one, which now
    // names its list directly, because the style alone would lead back to the first document's
    // numbering.
    EXPECT_EQ(count(doc, "<w:numId w:val=\"3\"/>"), 3u);
    EXPECT_EQ(count(doc, "<w:numId w:val=\"4\"/>"), 3u);
    // Notes copied with new ids.
    EXPECT_EQ(docx_text(dir / "all.docx", "word/footnotes.xml"),
              "\n\nПримечание Иванов\nПримечание Петров\nПримечание Сидоров");
    EXPECT_EQ(count(doc, "<w:footnoteReference w:id=\"1\"/>"), 1u);
    EXPECT_EQ(count(doc, "<w:footnoteReference w:id=\"2\"/>"), 1u);
    EXPECT_EQ(count(doc, "<w:footnoteReference w:id=\"3\"/>"), 1u);
    // Every relationship id of the body resolves, every internal target exists.
    const auto rels = docx::parse_relationships(*pkg.find("word/_rels/document.xml.rels"));
    std::set<std::string> ids;
    for (const auto& r : rels) {
        ids.insert(r.id);
        // External targets lie outside the package, so there is no part to look for; their ids are
        // still collected.
        if (!r.external) {
            EXPECT_TRUE(pkg.has(docx::resolve_target("word/document.xml", r.target))) << r.target;
        }
    }
    const std::regex rid_re("r:(?:id|embed)=\"([^\"]+)\"");
    for (std::sregex_iterator it(doc.begin(), doc.end(), rid_re), end; it != end; ++it)
        EXPECT_TRUE(ids.count((*it)[1])) << (*it)[1];
}

// The first document has no picture, list or hyperlink, so the parts and relationships for them
// must come over with the second.
TEST(DocxCompose, CopiesPartsTheMasterDoesNotHave) {
    TempDir dir;
    DocxContent plain;
    plain.body = para("первый");
    write_docx(dir / "a.docx", plain);
    DocxContent rich;
    rich.body = image_para() + list_para("пункт") +
                "<w:p><w:r><w:t xml:space=\"preserve\">ссылка </w:t></w:r><w:hyperlink r:id=\"rIdLink\"><w:r><w:t>сайт</w:t></w:r></w:hyperlink></w:p>";
    rich.image = true;
    rich.numbering = true;
    write_docx(dir / "b.docx", rich);
    // The hyperlink's relationship is added to the fixture by hand.
    docx::Package pkg;
    ASSERT_TRUE(docx::Package::read(dir / "b.docx", pkg).ok());
    std::string rels = *pkg.find("word/_rels/document.xml.rels");
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rIdLink\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>");
    pkg.set("word/_rels/document.xml.rels", rels);
    ASSERT_TRUE(pkg.save(dir / "b.docx").ok());

    ASSERT_TRUE(join({dir / "a.docx", dir / "b.docx"}, dir / "ab.docx").ok());
    EXPECT_EQ(docx_text(dir / "ab.docx"), "первый\n\nпункт\nссылка сайт");
    docx::Package out;
    ASSERT_TRUE(docx::Package::read(dir / "ab.docx", out).ok());
    EXPECT_TRUE(out.has("word/media/image1.png"));
    ASSERT_TRUE(out.has("word/numbering.xml"));
    // A part in the package is not enough: its content type has to be declared here, and a
    // relationship has to lead to it, which is checked below.
    EXPECT_NE(out.find("[Content_Types].xml")->find("/word/numbering.xml"), std::string::npos);
    const std::string out_rels = *out.find("word/_rels/document.xml.rels");
    EXPECT_NE(out_rels.find("https://example.org/"), std::string::npos);
    EXPECT_NE(out_rels.find("relationships/numbering"), std::string::npos);
}

TEST(DocxCompose, DamagedDocumentsAreReported) {
    TempDir dir;
    DocxContent plain;
    plain.body = para("x");
    write_docx(dir / "a.docx", plain);
    write_bytes(dir / "bad.docx", "not a zip");
    docx::Composer c;
    // The same composer goes through all three failures, so each must come back as a status and
    // leave the object usable for the next call.
    ASSERT_TRUE(c.start(dir / "a.docx").ok());
    EXPECT_EQ(c.append(dir / "bad.docx").status, docx::Status::NotDocx);
    EXPECT_EQ(c.append(dir / "missing.docx").status, docx::Status::CannotOpen);
    EXPECT_EQ(c.save(dir / "no-folder" / "x.docx").status, docx::Status::WriteFailed);
}

TEST(DocxCompose, LibreOfficeOpensTheResult) {
    if (!have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    DocxContent content;
    content.body = para("Документ {{ ФИО }}") + image_para() + list_para("пункт");
    content.image = true;
    content.numbering = true;
    content.footnote = para("Примечание");
    const auto files = render_rows(dir.path(), content, {"Иванов", "Петров"}, true);
    ASSERT_TRUE(join(files, dir / "all.docx").ok());
    const std::string text = soffice_convert(dir / "all.docx", "txt:Text (encoded):UTF8", dir / "out");
    // Only the headings are looked for, since how pictures and list marks appear as text is up to
    // LibreOffice's filter.
    EXPECT_NE(text.find("Документ Иванов"), std::string::npos) << text;
    EXPECT_NE(text.find("Документ Петров"), std::string::npos) << text;
}
