// The text of every document our engine renders equals what python3-docxtpl
// (the Python tool whose syntax teachers know) renders from the same
// template and values: split placeholders, loops, conditions, the four
// structural forms, filters, escaping and line breaks, headers and footers.
// Skipped where python3-docxtpl is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/folders.h"
#include "platform/docx/docx_template.h"
#include "support/docx_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::test;

namespace {

// Asks the same interpreter that runs the renderer later; the status is 0 only when the import
// succeeds, and the output is dropped.
bool have_docxtpl() { return std::system("/usr/bin/python3 -c 'import docxtpl' >/dev/null 2>&1") == 0; }

// Writes a JSON string literal. Quotes and backslashes get a backslash, control characters become
// numeric escapes, and the bytes of UTF-8 letters pass unchanged.
std::string json_text(const std::string& s) {
    std::string out = "\"";
    // Where char is signed, Cyrillic bytes would be negative, fall below 0x20 and be escaped as
    // control characters.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

using Row = std::vector<std::pair<std::string, std::string>>;

// The object ends in its closing brace with nothing behind it, which the test below relies on to
// insert one more key.
std::string json_row(const Row& row) {
    std::string out = "{";
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + json_text(row[i].first) + ":" + json_text(row[i].second);
    return out + "}";
}

// The same rows go through json_row() for Python and through here for our engine, so both tools
// see equal values.
docx::Map map_of(const Row& row) {
    docx::Map m;
    for (const auto& [k, v] : row) m.set(k, docx::Value(v));
    return m;
}

// No expected text is kept, because the other tool's result is the measure. An empty header means
// that no header is compared.
struct Case {
    const char* name;
    std::string body;
    std::string header;
};

std::string cell(const std::string& inner) { return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" + inner + "</w:tc>"; }
std::string trow(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }

}  // namespace

TEST(DocxTemplateAgainstDocxtpl, SameTextAsThePythonTool) {
    if (!have_docxtpl()) GTEST_SKIP() << "python3-docxtpl is not installed";
    // Адрес gathers characters that need care in JSON or in XML: a tab, angle brackets, an
    // ampersand, quotes and a newline. Пусто serves as the false value in the conditions.
    const Row row = {{"ФИО", "Иванова Анна"}, {"Класс", "5А"}, {"Пол", "ж"}, {"Пусто", ""},
                     {"Адрес", "ул. Ленина,\tд. 1 <кв. 2> & \"двор\"\nвторая строка"}};
    const Row list_rows[] = {{{"ФИО", "Петров"}, {"Балл", "5"}}, {{"ФИО", "Сидоров"}, {"Балл", "4"}}};
    const std::vector<Case> cases = {
        {"placeholders", para("Ученица {{ ФИО }} ({{Класс}}), адрес: {{ Адрес }}"), ""},
        {"split placeholders", split_para({"Ученица {", "{ Ф", "ИО }", "} из {{Кла", "сс}", "}."}), ""},
        {"conditions", para("{% if Пол == 'ж' %}ученица{% elif Пол == 'м' %}ученик{% else %}?{% endif %} "
                            "{% if not Пусто and Класс != '6Б' or false %}да{% endif %}"), ""},
        {"filters", para("{{ ФИО|upper }} {{ ФИО|lower }} {{ 'анна-мария иванова'|title }} {{ '  x '|trim }} "
                         "{{ ФИО|replace('Анна', 'Мария') }} {{ ФИО|length }} {{ Нет|default('нет') }} "
                         "{{ Пусто|default('пусто', true) }}"), ""},
        {"loops", para("{% for r in Итог %}{{ loop.index }}) {{ r.ФИО }}: {{ r['Балл'] }}; {% endfor %}"), ""},
        {"paragraph form", para("{%p if Пол == 'м' %}") + para("мальчик") + para("{%p endif %}") +
                               para("{%p for r in Итог %}") + para("{{ r.ФИО }}") + para("{%p endfor %}"), ""},
        {"row and cell forms",
         "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
         "<w:gridCol w:w=\"2000\"/></w:tblGrid>" + trow(cell(para("ФИО")) + cell(para("Балл"))) + trow(cell(para("{%tr for r in Итог %}"))) +
             trow(cell(para("{{ r.ФИО }}")) + cell(para("{{ r.Балл }}"))) + trow(cell(para("{%tr endfor %}"))) +
             trow(cell(para("{%tc if false %}")) + cell(para("скрыто")) + cell(para("{%tc endif %}")) + cell(para("{{ Класс }}"))) +
             "</w:tbl>", ""},
        {"run form", "<w:p><w:r><w:t>а</w:t></w:r><w:r><w:t>{%r if Пусто %}</w:t></w:r><w:r><w:t>б</w:t></w:r>"
                     "<w:r><w:t>{%r endif %}</w:t></w:r><w:r><w:t>в</w:t></w:r></w:p>", ""},
        {"text box", "<w:p><w:r><w:t xml:space=\"preserve\">до </w:t></w:r><w:r><w:pict><w:txbxContent>" +
                         split_para({"{{ Кл", "асс }}"}) + "</w:txbxContent></w:pict></w:r></w:p>", ""},
        {"header", para("Тело"), split_para({"Шапка: {{ Кл", "асс }}"})},
    };
    TempDir dir;
    // Becomes a JSON array with one entry per case: template path, context, path for the other
    // tool's result.
    std::string manifest = "[";
    std::string list_json = "[" + json_row(list_rows[0]) + "," + json_row(list_rows[1]) + "]";
    std::string context = json_row(row);
    // Puts the list in front of the closing brace, so {"a":"b"} would turn into
    // {"a":"b","Итог":[...]}. The leading comma is right because row is not empty.
    context.insert(context.size() - 1, ",\"Итог\":" + list_json);
    docx::Map ctx = map_of(row);
    auto list = std::make_shared<docx::List>();
    for (const auto& r : list_rows) list->emplace_back(std::shared_ptr<const docx::Map>(std::make_shared<docx::Map>(map_of(r))));
    ctx.set("Итог", docx::Value(std::shared_ptr<const docx::List>(list)));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        DocxContent content;
        content.body = cases[i].body;
        content.header = cases[i].header;
        // Numbered names keep the files of the cases apart, since Python renders them together
        // after this loop.
        const fs::path t = dir / ("t" + std::to_string(i) + ".docx");
        write_docx(t, content);
        docx::Template tmpl;
        ASSERT_TRUE(docx::Template::load(t, tmpl).ok()) << cases[i].name;
        ASSERT_TRUE(tmpl.render_to(ctx, dir / ("ours" + std::to_string(i) + ".docx")).ok()) << cases[i].name;
        manifest += (i ? "," : "") + std::string("[") + json_text(path_text(t)) + "," + context + "," +
                    json_text(path_text(dir / ("theirs" + std::to_string(i) + ".docx"))) + "]";
    }
    write_bytes(dir / "jobs.json", manifest + "]");
    const std::string cmd = "/usr/bin/python3 '" + std::string(VELTARA_TEST_SUPPORT_DIR) + "/docxtpl_render.py' '" +
                            path_text(dir / "jobs.json") + "'";
    // One Python run works through the whole manifest; a nonzero status ends the test before the
    // comparisons.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const fs::path theirs = dir / ("theirs" + std::to_string(i) + ".docx");
        // A zero status alone does not tell that each result was written.
        ASSERT_TRUE(fs::exists(theirs));
        const fs::path ours = dir / ("ours" + std::to_string(i) + ".docx");
        // Compares extracted text, so the two tools may differ in how they split it into runs.
        EXPECT_EQ(docx_text(ours), docx_text(theirs));
        if (!cases[i].header.empty()) {
            // Header text lives in a part of its own, which the comparison of the body above does
            // not reach.
            EXPECT_EQ(docx_text(ours, "word/header1.xml"), docx_text(theirs, "word/header1.xml"));
        }
    }
}
