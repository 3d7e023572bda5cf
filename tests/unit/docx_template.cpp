// The template engine: the tag syntax, tags split over runs, the four
// structural forms, filters, escaping, headers, footers and footnotes, and
// the faults of a template.
#include <gtest/gtest.h>

#include <memory>

#include "platform/docx/docx_template.h"
#include "support/docx_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::test;

namespace {

// Makes a context from plain texts. A number written here, such as "5", is a text to the engine,
// which one of the render faults below relies on.
docx::Map row(std::initializer_list<std::pair<const char*, const char*>> values) {
    docx::Map m;
    for (const auto& [k, v] : values) m.set(k, docx::Value(v));
    return m;
}

// Takes the maps by value so that each can be moved into a shared object, then hands them on as
// pointers to const.
docx::Value list_of(std::vector<docx::Map> maps) {
    auto l = std::make_shared<docx::List>();
    for (auto& m : maps) l->push_back(docx::Value(std::shared_ptr<const docx::Map>(std::make_shared<docx::Map>(std::move(m)))));
    return docx::Value(std::shared_ptr<const docx::List>(std::move(l)));
}

std::string cell(const std::string& inner) { return "<w:tc><w:tcPr/>" + inner + "</w:tc>"; }
std::string table_row(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
std::string table(const std::string& rows) { return "<w:tbl><w:tblPr/>" + rows + "</w:tbl>"; }

// Renders a body with a context; returns the text of the result or the outcome's detail.
struct Rendered {
    docx::Status status = docx::Status::Ok;
    std::string text;
    std::string detail;
};

// Takes content through the whole path: write the template, load it, render it, read the text of
// one part. Its own temporary folder guarantees that out.docx, if present, was written by this
// call. A failed load and a failed render look alike to the caller: both come back as status and
// detail, with text left empty.
Rendered render(const DocxContent& content, const docx::Map& context, const std::string& part = "") {
    TempDir dir;
    write_docx(dir / "t.docx", content);
    docx::Template t;
    Rendered out;
    docx::Outcome r = docx::Template::load(dir / "t.docx", t);
    if (r.ok()) r = t.render_to(context, dir / "out.docx");
    out.status = r.status;
    out.detail = r.detail;
    // After a failure the target must not exist, not even in part; the fault tests that use this
    // helper check this along the way.
    if (r.ok()) out.text = docx_text(dir / "out.docx", part);
    else EXPECT_FALSE(std::filesystem::exists(dir / "out.docx"));
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The fault lists leave expected empty, as they look at the status and not at a text.
struct Case {
    const char* name;
    std::string body;
    std::string expected;
};

}  // namespace

TEST(DocxTemplate, RendersTheSyntaxOfThePythonTools) {
    // Пусто is present but empty: it counts as false, gives way to the other operand of or, and as
    // a loop source leads to the else branch. default() replaces it below because its second
    // argument is true.
    docx::Map ctx = row({{"ФИО", "Иванов Иван"}, {"Класс", "5А"}, {"Пусто", ""}, {"Пол", "м"}});
    ctx.set("Итог", list_of({row({{"ФИО", "Петров"}}), row({{"ФИО", "Сидоров"}})}));
    // Points that are easy to misread: item numbers begin at 0, so Итог[1] is Сидоров, while
    // loop.index begins at 1. replace changes every match, so Иванов Иван becomes Пётров Пётр.
    // length counts letters, not bytes: 6 + 1 + 4 = 11. '5А' < '6' compares texts, not numbers. A
    // paragraph, row, cell or run that holds a structural tag leaves nothing behind, not even an
    // empty line.
    const std::vector<Case> cases = {
        {"plain", para("Ученик {{ ФИО }} из {{Класс}}"), "Ученик Иванов Иван из 5А"},
        {"split over runs", split_para({"Ученик {", "{ Ф", "ИО }", "} класс {{Класс", "}}"}),
         "Ученик Иванов Иван класс 5А"},
        {"split opening brace", split_para({"{", "{ФИО}", "}!"}), "Иванов Иван!"},
        {"missing name prints nothing", para("[{{ Нет }}]"), "[]"},
        {"item access", para("{{ Итог[1]['ФИО'] }} {{ Итог[0].ФИО }}"), "Сидоров Петров"},
        {"if elif else", para("{% if Пол == 'ж' %}ученица{% elif Пол == 'м' %}ученик{% else %}?{% endif %}"), "ученик"},
        {"and or not", para("{% if not Пусто and (Класс == '5А' or false) %}да{% endif %}"), "да"},
        {"or gives an operand", para("{{ Пусто or 'нет' }}"), "нет"},
        {"in", para("{% if 'Иван' in ФИО and 'X' not in ФИО %}да{% endif %}"), "да"},
        {"comparison of texts", para("{% if Класс &lt; '6' %}младше{% endif %}"), "младше"},
        {"for with loop.index", para("{% for r in Итог %}{{ loop.index }}.{{ r.ФИО }}{% if not loop.last %}, {% endif %}{% endfor %}"),
         "1.Петров, 2.Сидоров"},
        {"for else", para("{% for r in Пусто %}x{% else %}пусто{% endfor %}"), "пусто"},
        {"filters", para("{{ ФИО|upper }}|{{ ФИО|lower }}|{{ 'иван иванов-петров'|title }}|{{ '  x  '|trim }}"),
         "ИВАНОВ ИВАН|иванов иван|Иван Иванов-Петров|x"},
        {"replace length join", para("{{ ФИО|replace('Иван', 'Пётр') }} {{ ФИО|length }} {{ ['a', 'b']|join('-') }}"),
         "Пётров Пётр 11 a-b"},
        {"default", para("{{ Нет|default('—') }} {{ Пусто|default('пусто', true) }} {{ Класс|default('x') }}"),
         "— пусто 5А"},
        {"concatenation", para("{{ ФИО ~ ', ' ~ Класс }}"), "Иванов Иван, 5А"},
        {"typographic quotes in a tag", para("{{ ФИО|replace(\u201CИван\u201D, \u2018I\u2019) }}"), "Iов I"},
        {"comment", para("a{# комментарий #}b"), "ab"},
        {"whitespace control", para("a {%- if true -%} b {%- endif %}"), "ab"},
        {"paragraph form", para("{%p if Пол == 'ж' %}") + para("только для девочек") + para("{%p endif %}") + para("всем"),
         "всем"},
        {"paragraph loop", para("{%p for r in Итог %}") + para("{{ r.ФИО }}") + para("{%p endfor %}"), "Петров\nСидоров"},
        {"run form", "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>{%r if false %}</w:t></w:r><w:r><w:t>b</w:t></w:r>"
                     "<w:r><w:t>{%r endif %}</w:t></w:r><w:r><w:t>c</w:t></w:r></w:p>",
         "ac"},
        {"table row loop",
         table(table_row(cell(para("№")) + cell(para("ФИО"))) + table_row(cell(para("{%tr for r in Итог %}"))) +
               table_row(cell(para("{{ loop.index }}")) + cell(para("{{ r.ФИО }}"))) +
               table_row(cell(para("{%tr endfor %}")))),
         "№\nФИО\n1\nПетров\n2\nСидоров"},
        {"table cell condition",
         table(table_row(cell(para("{%tc if false %}")) + cell(para("скрыто")) + cell(para("{%tc endif %}")) +
                         cell(para("видно")))),
         "видно"},
        {"text box", "<w:p><w:r><w:t>до </w:t></w:r><w:r><w:pict><w:txbxContent>" + split_para({"{{ Кл", "асс }}"}) +
                         "</w:txbxContent></w:pict></w:r></w:p>",
         "до \n5А"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxContent content;
        content.body = c.body;
        const Rendered r = render(content, ctx);
        EXPECT_EQ(r.status, docx::Status::Ok) << r.detail;
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST(DocxTemplate, ValuesArePlainTextWithLineBreaks) {
    DocxContent content;
    content.body = para("[{{ v }}]");
    // Declared before the table, which keeps a bare pointer to its characters.
    const std::string long_text(10000, 'x');
    // Values are inserted as text and not read again: &amp; keeps its five characters, and tags
    // inside a value are printed as they are. A carriage return with a newline gives one break.
    // The control characters 07, 01 and 1f vanish, while the tab stays.
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"<b>&amp; \"q\" 'a'", "[<b>&amp; \"q\" 'a']"},
        {"{{ ФИО }} {% if %}", "[{{ ФИО }} {% if %}]"},
        {"строка 1\nстрока 2\r\nстрока 3", "[строка 1\nстрока 2\nстрока 3]"},
        {"a\tb", "[a\tb]"},
        {"bell\x07 and nul-free \x01\x1f", "[bell and nul-free ]"},
        {long_text.c_str(), "[" + long_text + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Rendered r = render(content, row({{"v", c.value}}));
        EXPECT_EQ(r.status, docx::Status::Ok) << r.detail;
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST(DocxTemplate, SplitPlaceholderTakesTheFormattingOfItsFirstRun) {
    TempDir dir;
    DocxContent content;
    // The placeholder starts in the plain run and ends in the bold one.
    content.body = split_para({"Имя: {{ Ф", "ИО }} конец"});
    write_docx(dir / "t.docx", content);
    docx::Template t;
    ASSERT_TRUE(docx::Template::load(dir / "t.docx", t).ok());
    ASSERT_TRUE(t.render_to(row({{"ФИО", "Анна"}}), dir / "o.docx").ok());
    const std::string xml = docx_part(dir / "o.docx", "word/document.xml");
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">Имя: Анна</w:t>"), std::string::npos) << xml;
    // The bold run keeps what follows the tag; without xml:space the blank before конец could be
    // dropped.
    EXPECT_NE(xml.find("<w:b/></w:rPr><w:t xml:space=\"preserve\"> конец</w:t>"), std::string::npos) << xml;
}

TEST(DocxTemplate, RendersHeadersFootersAndFootnotesAndKeepsTheRest) {
    DocxContent content;
    content.body = image_para() + list_para("{{ ФИО }}");
    content.header = para("Шапка {{ Класс }}");
    content.footer = split_para({"Подвал {{", " ФИО }}"});
    content.footnote = para("Сноска {{ Класс }}");
    content.numbering = true;
    content.image = true;
    const auto ctx = row({{"ФИО", "Иванов"}, {"Класс", "5А"}});
    EXPECT_EQ(render(content, ctx, "word/header1.xml").text, "Шапка 5А");
    EXPECT_EQ(render(content, ctx, "word/footer1.xml").text, "Подвал Иванов");
    // The two empty lines come from notes without text that stand before this one.
    EXPECT_EQ(render(content, ctx, "word/footnotes.xml").text, "\n\nСноска 5А");

    TempDir dir;
    write_docx(dir / "t.docx", content);
    docx::Template t;
    ASSERT_TRUE(docx::Template::load(dir / "t.docx", t).ok());
    ASSERT_TRUE(t.render_to(ctx, dir / "o.docx").ok());
    for (const char* part : {"word/media/image1.png", "word/numbering.xml", "word/styles.xml"})
        EXPECT_EQ(docx_part(dir / "o.docx", part), docx_part(dir / "t.docx", part)) << part;
    // The picture is found through this id, so it must stay the one named in the relationships.
    EXPECT_NE(docx_part(dir / "o.docx", "word/document.xml").find("r:embed=\"rIdImg\""), std::string::npos);
}

TEST(DocxTemplate, PageBreakAtTheEnd) {
    TempDir dir;
    DocxContent content;
    content.body = para("{{ a }}");
    write_docx(dir / "t.docx", content);
    docx::Template t;
    docx::TemplateOptions o;
    o.page_break_at_end = true;
    ASSERT_TRUE(docx::Template::load(dir / "t.docx", t, o).ok());
    ASSERT_TRUE(t.render_to(row({{"a", "x"}}), dir / "o.docx").ok());
    const std::string xml = docx_part(dir / "o.docx", "word/document.xml");
    // The break paragraph has to stand before w:sectPr, which must be the last child of the body.
    EXPECT_NE(xml.find("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p><w:sectPr>"), std::string::npos) << xml;
}

TEST(DocxTemplate, MalformedTagsAreTemplateErrors) {
    const docx::Map ctx = row({{"ФИО", "x"}, {"n", "5"}});
    // ФИО has a value, so the tags that use it fail by their syntax and not by a missing name. The
    // last three entries are balanced and are refused for depth alone: 100 blocks, 200 parentheses
    // and 5000 negations.
    const std::vector<Case> load_faults = {
        {"unclosed placeholder", para("{{ ФИО "), ""},
        {"unclosed statement", para("{% if ФИО "), ""},
        {"name with a blank", para("{{ Дата рождения }}"), ""},
        {"name starting with a digit", para("{{ 1класс }}"), ""},
        {"if without endif", para("{% if ФИО %}x"), ""},
        {"endfor without for", para("x{% endfor %}"), ""},
        {"unknown statement", para("{% set x = 1 %}"), ""},
        {"block over different levels", para("{% if ФИО %}") + table(table_row(cell(para("{% endif %}")))), ""},
        {"row form outside a table", para("{%tr for x in y %}"), ""},
        {"unclosed text", para("{{ 'abc }}"), ""},
        {"blocks nested too deeply", para(repeat("{% if true %}", 100) + repeat("{% endif %}", 100)), ""},
        {"expression nested too deeply", para("{{ " + repeat("(", 200) + "1" + repeat(")", 200) + " }}"), ""},
        {"negation nested too deeply", para("{{ " + repeat("not ", 5000) + "x }}"), ""},
    };
    for (const auto& c : load_faults) {
        SCOPED_TRACE(c.name);
        DocxContent content;
        content.body = c.body;
        // render() reports both stages with the same status, so these checks do not tell whether
        // loading or rendering refused the template.
        const Rendered r = render(content, ctx);
        EXPECT_EQ(r.status, docx::Status::TemplateError);
        EXPECT_FALSE(r.detail.empty());
    }
    // Here the tags are well formed. A missing name printed by itself gives nothing, as the syntax
    // test shows, but looping over it or asking for its attribute is an error. n holds the text 5,
    // which is not turned into a number for n > 3.
    const std::vector<Case> render_faults = {
        {"unknown filter", para("{{ ФИО|shout }}"), ""},
        {"loop over a missing name", para("{% for x in Нет %}{{ x }}{% endfor %}"), ""},
        {"text compared with a number", para("{% if n > 3 %}x{% endif %}"), ""},
        {"attribute of a missing name", para("{{ row.ФИО }}"), ""},
    };
    for (const auto& c : render_faults) {
        SCOPED_TRACE(c.name);
        DocxContent content;
        content.body = c.body;
        EXPECT_EQ(render(content, ctx).status, docx::Status::TemplateError);
    }
}

// Three kinds of refusal are told apart: the file cannot be opened, it is no Word package, or it
// is one whose XML cannot be used.
TEST(DocxTemplate, FilesThatAreNoDocuments) {
    TempDir dir;
    write_bytes(dir / "text.docx", "just text");
    // Begins with the signature of a ZIP entry, so a look at the first four bytes alone would take
    // it for an archive.
    write_bytes(dir / "trunc.docx", std::string("PK\x03\x04", 4) + std::string(100, 'x'));
    // A real ZIP package, but a spreadsheet: the extension in the file name does not decide.
    write_workbook(dir / "book.docx", {{"Лист1", {{Cell("a")}}}});
    DocxContent broken;
    broken.body = "<w:p><w:r><w:t>{{ x }}</w:t></w:r>";  // unclosed paragraph
    write_docx(dir / "broken.docx", broken);
    DocxContent deep;
    // Well-formed XML with 100000 nested runs: the depth itself must lead to Damaged instead of
    // exhausting the stack.
    deep.body = "<w:p>" + repeat("<w:r>", 100000) + "<w:t>{{ x }}</w:t>" + repeat("</w:r>", 100000) + "</w:p>";
    write_docx(dir / "deep.docx", deep);
    const struct {
        const char* file;
        docx::Status status;
    } cases[] = {
        {"missing.docx", docx::Status::CannotOpen}, {"text.docx", docx::Status::NotDocx},
        {"trunc.docx", docx::Status::NotDocx},      {"book.docx", docx::Status::NotDocx},
        {"broken.docx", docx::Status::Damaged},     {"deep.docx", docx::Status::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        docx::Template t;
        EXPECT_EQ(docx::Template::load(dir / c.file, t).status, c.status);
    }
}

TEST(DocxTemplate, RandomTagSoupIsRenderedOrRefusedNeverACrash) {
    // Templates made of random pieces of the syntax: each either renders into
    // a readable document or is refused as a template error.
    static const char* kPieces[] = {"{{", "}}", "{%", "%}", "{#", "#}", " if ", " elif ", " else ", " endif ",
                                    " for ", " in ", " endfor ", "x", "Итог", "loop.index", "|upper", "|join(',')",
                                    "(", ")", "[", "]", "'", "\"", " not ", " and ", " or ", "==", "&gt;", "~", "-",
                                    "{%p ", "{%tr ", "{%r ", "1", "&lt;", " "};
    docx::Map ctx = row({{"x", "a"}});
    ctx.set("Итог", list_of({row({{"x", "b"}})}));
    TempDir dir;
    // A fixed seed gives the same 300 templates on each run, so a failing one can be repeated; the
    // trace prints its text.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, the lowest one simply
        // alternating, so eight of them are dropped before % picks a piece.
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(next() % 12);
        for (int i = 0; i < n; ++i) text += kPieces[next() % (sizeof(kPieces) / sizeof(*kPieces))];
        SCOPED_TRACE(text);
        DocxContent content;
        // The same text is tried twice in one document: cut at half its bytes into two runs, then
        // whole. A fault in either paragraph refuses the template.
        content.body = split_para({text.substr(0, text.size() / 2), text.substr(text.size() / 2)}) + para(text);
        write_docx(dir / "t.docx", content);
        docx::Template t;
        docx::Outcome r = docx::Template::load(dir / "t.docx", t);
        if (r.ok()) r = t.render_to(ctx, dir / "o.docx");
        // Being refused is as good a result as being rendered; another status, such as Damaged or
        // a failed write, ends the test.
        ASSERT_TRUE(r.ok() || r.status == docx::Status::TemplateError) << r.detail;
        // o.docx may be left from an earlier round, so it is read only after a successful render.
        if (r.ok()) {
            EXPECT_NO_THROW(docx_text(dir / "o.docx"));
        }
    }
}
