// Batch documents: the kinds of template by file name, names of the
// documents, the folder tree, constants and records, and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/folders.h"
#include "documents/batch_documents.h"
#include "documents/documents_shared.h"
#include "support/docx_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::test;
namespace bd = veltara::batch_documents;

namespace {

// The names with the time of the run ("HH_MM_SS") written as "T".
std::vector<std::string> without_time(std::vector<std::string> names) {
    const std::regex time_re("\\d\\d_\\d\\d_\\d\\d");
    for (auto& n : names) n = std::regex_replace(n, time_re, "T");
    // Sorting comes after the replacement, because the folder listing and the list of expected
    // names must end up in the same order.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own folders, one workbook and a sink that records what the run reports. dir
// stands first because the initialisers of the paths below it use it.
class BatchDocuments : public ::testing::Test {
public:
    TempDir dir;
    fs::path templates = dir / "шаблоны";
    fs::path data = dir / "данные.xlsx";
    fs::path out = dir / "итог";
    RecordingSink sink;

    void SetUp() override {
        fs::create_directories(templates);
        fs::create_directories(out);
        // The first sheet holds the constants, name and value per row, the second the records. The
        // expectations rest on details here: blanks and a line break inside a constant, a constant
        // without a value, empty rows, two records named Иванов, and the date 31.02.2014, which no
        // calendar has.
        write_workbook(data, {{"Константы", {{Cell("Название"), Cell("Значение")},
                                             {Cell("Школа"), Cell("  МБОУ   СОШ\n№ 1 ")},
                                             {Cell("Дата_приказа"), Cell(DateTime{2024, 9, 1})},
                                             {Cell("Номер приказа"), Cell("17")},
                                             {},
                                             {Cell("Директор"), Cell()}}},
                              {"Ученики", {{Cell("ФИО"), Cell("Класс"), Cell("Дата_рождения"), Cell("Дата рождения")},
                                           {Cell("Иванов"), Cell("5А"), Cell("2014-01-15"), Cell("x")},
                                           {Cell("Петров"), Cell(), Cell("15.01.2014"), Cell("x")},
                                           {},
                                           {Cell("Иванов"), Cell("6Б"), Cell("31.02.2014"), Cell("x")}}}});
    }

    void tmpl(const fs::path& file, const std::string& body) {
        DocxContent content;
        content.body = body;
        fs::create_directories(file.parent_path());
        write_docx(file, content);
    }

    void run(const std::string& column = "ФИО") {
        bd::processing_create_batch_documents(path_text(data), path_text(templates), path_text(out), column, sink);
    }
    // Gives an empty text when nothing was reported, since back() on an empty vector is undefined.
    std::string last_text() const { return sink.messages.empty() ? "" : sink.messages.back().text; }
};

}  // namespace

// The word раздельный in a file name, in small letters or capitals, gives one document per record;
// общий gives one document with the text for each record in turn; the template with neither word
// gives one document that sees the records as the list Итог.
TEST_F(BatchDocuments, TemplateKindsAndNames) {
    tmpl(templates / "Шаблон Справка раздельный.docx",
         para("{{ ФИО }} {{ Класс }} {{ Дата_рождения }} {{ Школа }} {{ Дата_приказа }} [{{ Директор }}]"));
    tmpl(templates / "Шаблон Договор общий.docx", para("Договор с {{ ФИО }}"));
    tmpl(templates / "Шаблон Список.docx",
         para("{{ Школа }}: {% for r in Итог %}{{ loop.index }}. {{ r.ФИО }}; {% endfor %}"));
    tmpl(templates / "Справка РАЗДЕЛЬНЫЙ.docx", para("{{ ФИО }}"));
    tmpl(templates / "~$Шаблон раздельный.docx", para("x"));
    tmpl(templates / "Записка.DOCX", para("x"));
    run();
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, bd::kDoneMessage);
    EXPECT_EQ(sink.messages[0].title, kTitle);
    // Progress is not counted in result files: the run announces 11 steps and leaves 8 documents.
    EXPECT_EQ(sink.totals, std::vector<std::size_t>{11});
    EXPECT_EQ(sink.progress_lines.size(), 11u);
    // Шаблон and раздельный drop out of the name but the blank before the latter stays, hence
    // "Справка _Иванов". The second Иванов gets _2, so it does not overwrite the first.
    EXPECT_EQ(without_time(files_in(out)),
              without_time({"Справка _Иванов.docx", "Справка _Петров.docx", "Справка _Иванов_2.docx",
                            "Договор _ОБЩИЙ файл от T.docx", "Список T.docx", "Справка РАЗДЕЛЬНЫЙ_Иванов.docx",
                            "Справка РАЗДЕЛЬНЫЙ_Петров.docx", "Справка РАЗДЕЛЬНЫЙ_Иванов_2.docx"}));
    EXPECT_EQ(docx_text(out / "Справка _Иванов.docx"), "Иванов 5А 15.01.2014 МБОУ СОШ № 1 01.09.2024 [ ]");
    // An empty cell and an impossible date differ: the empty class of Петров prints as one blank,
    // which makes three in a row, while 31.02.2014 below prints as nothing and leaves two.
    EXPECT_EQ(docx_text(out / "Справка _Петров.docx"), "Петров   15.01.2014 МБОУ СОШ № 1 01.09.2024 [ ]");
    EXPECT_EQ(docx_text(out / "Справка _Иванов_2.docx"), "Иванов 6Б  МБОУ СОШ № 1 01.09.2024 [ ]");
    for (const auto& f : files_in(out)) {
        if (f.rfind("Договор", 0) == 0) {
            EXPECT_EQ(docx_text(out / f), "Договор с Иванов\nДоговор с Петров\nДоговор с Иванов");
        } else if (f.rfind("Список", 0) == 0) {
            EXPECT_EQ(docx_text(out / f), "МБОУ СОШ № 1: 1. Иванов; 2. Петров; 3. Иванов; ");
        }
    }
}

TEST_F(BatchDocuments, NamesThatDoNotReachTheTemplates) {
    // "Дата рождения" and "Номер приказа" hold a blank: no valid names.
    tmpl(templates / "Шаблон раздельный.docx", para("[{{ Номер_приказа }}][{{ Дата }}]{% if Номер is defined %}{% endif %}"));
    run();
    EXPECT_EQ(last_text(), documents::kTemplateSyntaxMessage);  // "is defined" is no syntax of ours

    tmpl(templates / "Шаблон раздельный.docx", para("[{{ Номер_приказа }}]"));
    sink = {};
    run();
    EXPECT_EQ(last_text(), bd::kDoneMessage);
    // A name without a value renders as nothing, unlike the empty constant Директор above, which
    // gives a blank between the brackets. The document is called _Иванов since nothing of the
    // template's own name is left.
    EXPECT_EQ(docx_text(out / "_Иванов.docx"), "[]");
}

// Once the template folder has subfolders, the documents come from those, in a matching tree; the
// template lying beside them at the top yields none.
TEST_F(BatchDocuments, FolderTree) {
    tmpl(templates / "Шаблон верхний раздельный.docx", para("{{ ФИО }}"));
    tmpl(templates / "А" / "Шаблон Справка раздельный.docx", para("{{ ФИО }}"));
    tmpl(templates / "Б" / "В" / "Список.docx", para("{{ Итог|length }}"));
    run();
    EXPECT_EQ(last_text(), bd::kDoneMessage);
    EXPECT_EQ(without_time(files_in(out)),
              without_time({"А/Справка _Иванов.docx", "А/Справка _Петров.docx", "А/Справка _Иванов_2.docx",
                            "Б/В/Список T.docx"}));
    // files_in gives names relative to the folder asked, so the prefix has to be put back. The
    // length 3 shows that the empty row of the sheet is no record.
    EXPECT_EQ(docx_text(out / files_in(out / "Б" / "В")[0].insert(0, "Б/В/")), "3");
}

TEST_F(BatchDocuments, FolderWithoutTemplates) {
    write_bytes(templates / "заметка.txt", "x");
    run();
    EXPECT_EQ(last_text(), bd::kDoneMessage);
    EXPECT_TRUE(files_in(out).empty());

    fs::remove(templates / "заметка.txt");
    fs::create_directories(templates / "пусто");
    sink = {};
    run();
    EXPECT_EQ(last_text(), bd::message(bd::Failure::NotFileSource));
    EXPECT_TRUE(fs::is_directory(out / "пусто"));  // the twins made stay
}

TEST_F(BatchDocuments, Failures) {
    tmpl(templates / "Шаблон раздельный.docx", para("{{ ФИО }}"));
    run("Фамилия");
    EXPECT_EQ(last_text(), bd::message(bd::Failure::NotColumn));

    write_workbook(data, {{"Один", {{Cell("ФИО")}, {Cell("x")}}}});
    sink = {};
    run();
    EXPECT_EQ(last_text(), bd::message(bd::Failure::NotReqSheet));

    write_workbook(data, {{"К", {{Cell("Имя"), Cell("Значение")}, {Cell("ФИО"), Cell("x")}}},
                          {"З", {{Cell("ФИО")}, {Cell("Иванов")}}}});
    sink = {};
    run();
    EXPECT_EQ(last_text(), std::string(bd::message(bd::Failure::SameNameColumn)) + "ФИО");
    EXPECT_TRUE(files_in(out).empty());

    sink = {};
    // The workbook still has the clashing ФИО from the step above, yet the folder message comes
    // out, so the folders are compared before the names.
    bd::processing_create_batch_documents(path_text(data), path_text(templates), path_text(templates), "ФИО", sink);
    EXPECT_EQ(last_text(), bd::message(bd::Failure::SamePathFolder));

    sink = {};
    bd::processing_create_batch_documents(path_text(dir / "нет.xlsx"), path_text(templates), path_text(out), "ФИО", sink);
    EXPECT_EQ(last_text().rfind(bd::message(bd::Failure::FileNotCreated), 0), 0u);
    EXPECT_NE(last_text().find("нет.xlsx"), std::string::npos);
    EXPECT_NE(last_text().find("\nУменьшите количество символов"), std::string::npos);
}

TEST_F(BatchDocuments, FaultyTemplates) {
    tmpl(templates / "Шаблон раздельный.docx", para("{{ ФИО }"));
    run();
    EXPECT_EQ(last_text(), documents::kTemplateSyntaxMessage);

    // Removed so that the second run meets the damaged file alone.
    fs::remove(templates / "Шаблон раздельный.docx");
    write_bytes(templates / "Шаблон общий.docx", "no zip");
    sink = {};
    run();
    EXPECT_EQ(last_text().rfind(bd::message(bd::Failure::FileNotCreated), 0), 0u);
    EXPECT_NE(last_text().find("Шаблон общий.docx"), std::string::npos);
}

TEST(BatchDocumentsRules, DatesAndNames) {
    // The same text goes through both converters. They part at 15/01/2024, which is a date among
    // the constants but gives an empty text in a record.
    const struct {
        const char* text;
        const char* records;
        const char* constants;
    } dates[] = {
        {"2024-01-15 00:00:00", "15.01.2024", "15.01.2024"}, {"15.01.2024", "15.01.2024", "15.01.2024"},
        {"2024-01-15", "15.01.2024", "15.01.2024"},          {"31.02.2024", "", ""},
        {"15/01/2024", "", "15.01.2024"},                    {"01.02.2024", "01.02.2024", "01.02.2024"},
        {"", "", ""},                                        {"завтра", "", ""},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(bd::convert_to_date(d.text), d.records);
        EXPECT_EQ(bd::convert_string_date(d.text), d.constants);
    }
    // Russian and Latin letters and underscores make a valid name; a digit, a blank, a dot or a
    // letter such as Ў spoils it, and an empty text is no name either.
    for (const char* valid : {"ФИО", "Дата_рождения", "name", "Ёлка_ё"}) EXPECT_TRUE(bd::is_valid_name(valid)) << valid;
    for (const char* invalid : {"", "Дата рождения", "Класс1", "ФИО.1", "Unnamed: 2", "Ўзбек"})
        EXPECT_FALSE(bd::is_valid_name(invalid)) << invalid;
}
