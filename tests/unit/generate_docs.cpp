// Documents from one template: every way of writing them, the file-name
// rules, the folder tree, PDF (through a stand-in converter, and once through
// LibreOffice), the messages, cancel, and the temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "core/folders.h"
#include "documents/documents_shared.h"
#include "documents/generate_docs.h"
#include "platform/pdf/pdf_converter.h"
#include "support/docx_fixture.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::test;
namespace gd = veltara::generate_docs;

namespace {

// Carries the options that run() passes on, with each mode off by default, so that a test sets
// just what it is about. numbers lists the folder columns for tree, counted from 1; value picks
// the rows by the name column when group is on.
struct Modes {
    bool pdf = false, combine = false, group = false, tree = false, full = false;
    std::string value;
    std::string numbers;
    std::string name_column = "ФИО";
    std::string type = "Справка";
};

// On POSIX systems temp_directory_path() reads TMPDIR, so within the fixture this looks into
// system_temp. A name found here after a run means that the tool left a folder behind; rfind(...,
// 0) == 0 is a test for the prefix.
std::vector<std::string> temp_folders() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (file_name_text(e.path()).rfind("veltara-docs-", 0) == 0) out.push_back(file_name_text(e.path()));
    return out;
}

// SetUp gives a one-paragraph template and an empty result folder; a test then writes the workbook
// with data_rows, calls run, and reads sink and the files in out. The sink keeps collecting, so a
// test that runs the tool again first sets sink = {}; otherwise succeeded() would see two messages
// and fail.
class GenerateDocs : public ::testing::Test {
public:
    // The system's temporary folder of this test alone, so that the
    // temporary folders of document tools run beside it are not seen.
    TempDir system_temp;
    // Has no value when SetUp finds TMPDIR unset, which is not the same as an empty TMPDIR;
    // TearDown chooses between setenv and unsetenv by it.
    std::optional<std::string> old_tmpdir;
    // Must stay above tmpl, data and out: members are initialised in order of declaration, and
    // these three build their paths from it.
    TempDir dir;
    fs::path tmpl = dir / "Шаблон.docx";
    fs::path data = dir / "Данные.xlsx";
    fs::path out = dir / "out";
    RecordingSink sink;

    void SetUp() override {
        // Copied into a string before the setenv below, which may invalidate the pointer that
        // getenv returned.
        if (const char* t = std::getenv("TMPDIR")) old_tmpdir = t;
        setenv("TMPDIR", path_text(system_temp.path()).c_str(), 1);
        DocxContent content;
        // The bars keep the three cells apart in the text of a document, so that an empty cell
        // shows as "||" and one filled with a space as "| |".
        content.body = para("{{ ФИО }}|{{ Класс }}|{{ Дата_рождения }}");
        write_docx(tmpl, content);
        fs::create_directories(out);
    }

    void TearDown() override {
        if (old_tmpdir) setenv("TMPDIR", old_tmpdir->c_str(), 1);
        else unsetenv("TMPDIR");
    }

    // Replaces the workbook, with the header row on top. A row may have fewer cells than the
    // header, {} inside the list is an empty row, and data_rows({}) leaves the header alone.
    void data_rows(const std::vector<std::vector<Cell>>& rows) {
        std::vector<std::vector<Cell>> all = {{Cell("ФИО"), Cell("Класс"), Cell("Дата_рождения")}};
        all.insert(all.end(), rows.begin(), rows.end());
        write_workbook(data, {{"Лист1", all}});
    }

    void run(const Modes& m) {
        gd::generate_docs_from_template(path_text(tmpl), path_text(data), m.name_column, m.type, path_text(out), m.value,
                                        m.pdf, m.combine, m.group, m.tree, m.numbers, m.full, sink);
    }

    // Gives empty text when no message came, because back() on an empty vector is undefined.
    std::string last_text() const { return sink.messages.empty() ? "" : sink.messages.back().text; }
    // Requires exactly one message, so a warning before the success message, or success told
    // twice, also counts as failure.
    bool succeeded() const {
        return sink.messages.size() == 1 && sink.messages[0].text == gd::kDoneMessage &&
               sink.messages[0].title == gd::kDocsTitle;
    }
};

// A stand-in for LibreOffice: notes each start and writes a small PDF for
// every document it is given into the --outdir folder.
struct FakeConverter {
    // The script reads its arguments twice: the first loop finds the folder after --outdir, the
    // second writes the PDFs, so --outdir may also come after the documents. The doubled percent
    // sign is for the shell's printf, which writes "%PDF-1.4". The log goes beside the script,
    // through $0, whatever the working directory is.
    explicit FakeConverter(const fs::path& folder) : dir(folder), search({folder}) {
        fs::create_directories(dir);
        write_bytes(dir / "soffice",
                    "#!/bin/sh\n"
                    "echo start >> \"$(dirname \"$0\")/calls.log\"\n"
                    "out=\"\"; prev=\"\"\n"
                    "for a in \"$@\"; do [ \"$prev\" = \"--outdir\" ] && out=\"$a\"; prev=\"$a\"; done\n"
                    "for a in \"$@\"; do case \"$a\" in *.docx) printf '%%PDF-1.4' > \"$out/$(basename \"$a\" .docx).pdf\";; esac; done\n");
        // Without the execute permission the script could not be started as a program.
        fs::permissions(dir / "soffice", fs::perms::owner_all);
    }
    // Counts the lines of calls.log, one for each start. Before the first start there is no log,
    // the stream does not open, and the result is 0. The log is not cleared between runs, so the
    // count is a running total.
    int starts() const {
        std::ifstream in(dir / "calls.log");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    fs::path dir;
    pdf::ScopedConverterSearch search;
};

}  // namespace

// Repeats whole strings, so repeat("Ж", 80) is 80 letters but 160 bytes in UTF-8; the name limits
// tested with it count letters.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The number added to a taken name is the row's index from 0, with the empty row left out. "иванов
// и.и." differs from row 0 only in case, counts as taken and gets _1. The two long names are equal
// once cut to 80 letters, so the second is cut to 75 and gets _5: it is the seventh row written,
// but index 5 without the empty one.
TEST_F(GenerateDocs, PerRowNamesAndValues) {
    const std::string long_name = repeat("Ж", 90);
    data_rows({{Cell("Иванов И.И."), Cell("5А"), Cell(DateTime{2024, 1, 15})},
               {Cell("иванов и.и."), Cell(), Cell("15/01/2024")},
               {Cell(), Cell("6Б"), Cell("2024-01-15")},
               {Cell("a/b:c"), Cell(3.0), Cell("31.02.2024")},
               {},
               {Cell(long_name), Cell("1"), Cell()},
               {Cell(long_name + "Я"), Cell("2"), Cell()}});
    Modes m;
    m.type = "Справка";
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    std::vector<std::string> expected = {"Справка a_b_c.docx",
                                         "Справка Иванов И.И..docx",
                                         "Справка Не заполнено.docx",
                                         "Справка иванов и.и._1.docx",
                                         "Справка " + repeat("Ж", 75) + "_5.docx",
                                         "Справка " + repeat("Ж", 80) + ".docx"};
    // The result of files_in is compared in order, so the names are sorted here and may be written
    // above in any order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(out), expected);
    EXPECT_EQ(docx_text(out / "Справка Иванов И.И..docx"), "Иванов И.И.|5А|15.01.2024");
    // An empty class becomes a single space, and the text date 15/01/2024 is rewritten with dots.
    EXPECT_EQ(docx_text(out / "Справка иванов и.и._1.docx"), "иванов и.и.| |15.01.2024");
    // An empty name is filled in inside the document too, not just in the file name. The text
    // 2024-01-15 is not taken as a date and leaves the cell empty, as does 31.02.2024 below, a day
    // that does not exist.
    EXPECT_EQ(docx_text(out / "Справка Не заполнено.docx"), "Не заполнено|6Б|");
    EXPECT_EQ(docx_text(out / "Справка a_b_c.docx"), "a/b:c|3|");
    EXPECT_EQ(sink.progress_lines.size(), 6u);
    // Seven rows were written, but the empty one is not part of the announced total.
    EXPECT_EQ(sink.totals, std::vector<std::size_t>{6});
    EXPECT_EQ(sink.finished_outputs().size(), 6u);
}

TEST_F(GenerateDocs, SingleValue) {
    data_rows({{Cell("Петров"), Cell("1")}, {Cell("Иванов"), Cell("2")}, {Cell("Петров"), Cell("3")},
               {Cell("Петров"), Cell("4")}});
    Modes m;
    m.group = true;
    m.value = "Петров";
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    EXPECT_EQ(files_in(out), (std::vector<std::string>{"Справка Петров_0.docx", "Справка Петров_1.docx",
                                                        "Справка Петров_2.docx"}));
    // The number counts the matching rows, not the rows of the sheet: class 4 is in row index 3,
    // but it is the third "Петров" and so gets _2.
    EXPECT_EQ(docx_text(out / "Справка Петров_2.docx"), "Петров|4|");
    EXPECT_EQ(sink.totals, std::vector<std::size_t>{3});

    fs::remove_all(out);
    fs::create_directories(out);
    // A single match gets no number in its name.
    m.value = "Иванов";
    m.type = "../Справка";  // stays in the result folder
    sink = {};
    run(m);
    EXPECT_EQ(files_in(out), std::vector<std::string>{".._Справка Иванов.docx"});
    // An empty value is refused like an unknown one; it does not mean "all rows".
    for (const char* absent : {"Сидоров", ""}) {
        sink = {};
        m.value = absent;
        run(m);
        EXPECT_EQ(last_text(), gd::message(gd::Failure::NotFoundValue));
    }
}

TEST_F(GenerateDocs, CombinedDocument) {
    data_rows({{Cell("Иванов"), Cell("1")}, {Cell("Петров"), Cell("2")}, {Cell("Сидоров"), Cell("3")}});
    Modes m;
    m.combine = true;
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    const auto files = files_in(out);
    ASSERT_EQ(files.size(), 1u);
    // Only the start of the name is fixed here, so the test compares the prefix and takes the full
    // name from the folder listing.
    EXPECT_EQ(files[0].rfind("Объединенный файл от ", 0), 0u);
    EXPECT_EQ(docx_text(out / files[0]), "Иванов|1|\n\n\nПетров|2|\n\n\nСидоров|3|\n\n");
    EXPECT_NE(std::find_if(sink.progress_lines.begin(), sink.progress_lines.end(),
                           [](const std::string& l) { return l.rfind("created temporary directory ", 0) == 0; }),
              sink.progress_lines.end());
    EXPECT_TRUE(temp_folders().empty());
    // Three rows give a total of four, and there are four progress lines, one of which names the
    // temporary directory.
    EXPECT_EQ(sink.totals, std::vector<std::size_t>{4});
    EXPECT_EQ(sink.progress_lines.size(), 4u);

    // A template that fails on the second row leaves no temporary folder and no document.
    DocxContent failing;
    // "Нет" is not a column. The loop over it is reached only when ФИО is "Петров", so the first
    // row renders and the failure comes when work has already been done.
    failing.body = para("{% if ФИО == 'Петров' %}{% for x in Нет %}{% endfor %}{% endif %}");
    write_docx(tmpl, failing);
    fs::remove_all(out);
    fs::create_directories(out);
    sink = {};
    run(m);
    EXPECT_EQ(last_text(), gd::message(gd::Failure::TemplateSyntax));
    EXPECT_TRUE(files_in(out).empty());
    EXPECT_TRUE(temp_folders().empty());

    // Only the header row: no document, and success.
    fs::remove_all(out);
    fs::create_directories(out);
    // The failing template is still in place; with no rows it is never rendered, so the run
    // succeeds.
    data_rows({});
    sink = {};
    run(m);
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(files_in(out).empty());
}

// Both pairs are refused before the empty value is looked at, which alone would give
// NotFoundValue. The tree case has a valid column number, so that the message can come from the
// pair of options only.
TEST_F(GenerateDocs, RefusedOptions) {
    data_rows({{Cell("Иванов"), Cell("1")}});
    Modes both;
    both.combine = true;
    both.group = true;
    Modes tree_group;
    tree_group.tree = true;
    tree_group.group = true;
    tree_group.numbers = "2";
    for (const Modes& m : {both, tree_group}) {
        sink = {};
        run(m);
        EXPECT_EQ(last_text(), gd::message(gd::Failure::CheckBoxException));
        EXPECT_EQ(sink.messages.back().title, gd::kDocsTitle);
        EXPECT_TRUE(files_in(out).empty());
    }
}

// Dots and commas both separate, and numbers from 1 become indexes from 0: "3.5" gives 2 and 4,
// not a fraction. 0 stays 0, so "0,2" gives 0 and 1. Parts that are empty or not numbers are
// dropped, and the typed order is kept. The parser lets four numbers through; the run itself
// refuses them.
TEST(GenerateDocsEntry, FolderColumnNumbers) {
    const struct {
        const char* text;
        std::vector<std::size_t> cols;
    } cases[] = {{"3.5", {2, 4}}, {"0,2", {0, 1}}, {" 4, 15 ,8 ", {3, 14, 7}}, {"1,,2", {0, 1}}, {"", {}},
                 {"а,б", {}},     {"1,2,3,4", {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gd::prepare_entry_str(c.text), c.cols);
    }
}

// Columns 2 and 3 become two folder levels, class and then birth date. Cell text is made fit for a
// folder name: ".." becomes "__" and cannot climb out of the result folder, "CON", a reserved name
// on Windows, becomes "_CON", and "a/b" stays one level as "a_b".
TEST_F(GenerateDocs, FolderTree) {
    data_rows({{Cell("Иванов"), Cell("5А"), Cell(DateTime{2010, 5, 1})},
               {Cell("Петров"), Cell(), Cell(DateTime{2010, 5, 1})},
               {Cell(), Cell("5А"), Cell()},
               {Cell("Сидоров"), Cell(".."), Cell("01.01.2011")},
               {Cell("Кузнецов"), Cell("CON"), Cell("01.01.2011")},
               {Cell("Орлов"), Cell("a/b"), Cell("01.01.2011")}});
    Modes m;
    m.tree = true;
    m.numbers = "2.3";
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    std::vector<std::string> expected = {"5А/01.05.2010/Справка Иванов.docx", "Не заполнено/01.05.2010/Справка Петров.docx",
                                         "5А/Не заполнено/Справка .docx",     "__/01.01.2011/Справка Сидоров.docx",
                                         "_CON/01.01.2011/Справка Кузнецов.docx", "a_b/01.01.2011/Справка Орлов.docx"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(out), expected);
    // "Не заполнено" is taken out of the cells of the documents.
    EXPECT_EQ(docx_text(out / "5А/Не заполнено/Справка .docx"), "|5А|");
    // In tree mode an empty class leaves nothing between the bars, where the plain mode puts a
    // space.
    EXPECT_EQ(docx_text(out / "Не заполнено/01.05.2010/Справка Петров.docx"), "Петров||01.05.2010");

    // A second run into the same folders keeps the first run's files.
    sink = {};
    m.numbers = "2";
    run(m);
    EXPECT_TRUE(fs::exists(out / "5А/Справка Иванов.docx"));
    EXPECT_TRUE(fs::exists(out / "5А/Справка .docx"));
    // This run repeats the one before, so the name is already on disk and the new document gets _0
    // instead of replacing the old one.
    sink = {};
    run(m);
    EXPECT_TRUE(fs::exists(out / "5А/Справка Иванов_0.docx"));
}

// Combining works folder by folder: the two rows of 5А share one document and 6Б gets its own,
// hence two files for three rows.
TEST_F(GenerateDocs, FolderTreeCombinedAndLimits) {
    data_rows({{Cell("Иванов"), Cell("5А")}, {Cell("Петров"), Cell("5А")}, {Cell("Сидоров"), Cell("6Б")}});
    Modes m;
    m.tree = true;
    m.combine = true;
    m.numbers = "2";
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    const auto files = files_in(out);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].rfind("5А/Объединенный файл от ", 0), 0u);
    EXPECT_EQ(docx_text(out / files[0]), "Иванов|5А|\n\n\nПетров|5А|\n\n");

    // The parser gives nothing for "" and four entries for "1,2,3,1"; both are refused with the
    // same message, although one number is repeated. "4" is a valid number, but the sheet has
    // three columns.
    const struct {
        const char* numbers;
        gd::Failure failure;
    } faults[] = {{"", gd::Failure::NoMoreNumberColumn}, {"1,2,3,1", gd::Failure::NoMoreNumberColumn},
                  {"4", gd::Failure::NotNumberColumn}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.numbers);
        sink = {};
        m.numbers = f.numbers;
        run(m);
        EXPECT_EQ(last_text(), gd::message(f.failure));
    }
    // A type name that leaves no room in the 200 characters.
    sink = {};
    m.numbers = "2";
    m.combine = false;
    m.type = repeat("Т", 10);
    // Two folders of 95 letters, since one of 190 would take 380 bytes and common Linux file
    // systems allow 255 for a name. With the separators, "5А" and the ten letters of the type, the
    // path has 206 characters even without the folders above.
    out = out / u8path(repeat("п", 95)) / u8path(repeat("п", 95));
    fs::create_directories(out);
    run(m);
    EXPECT_EQ(last_text(), gd::message(gd::Failure::PathTooLong));
}

TEST_F(GenerateDocs, Failures) {
    data_rows({{Cell("Иванов"), Cell("1")}});
    Modes m;
    m.name_column = "Фамилия";
    run(m);
    // Written out in full because the message contains the column name that was asked for.
    EXPECT_EQ(last_text(), "В таблице не найдена указанная колонка ('Фамилия',)");
    EXPECT_EQ(sink.messages.size(), 1u);

    const struct {
        const char* name;
        // Gets the fixture itself, so that a case can damage the template, the data or the result
        // folder.
        std::function<void(GenerateDocs&)> setup;
        gd::Failure failure;
    } cases[] = {
        {"damaged data", [](GenerateDocs& t) { write_bytes(t.data, "PK\x03\x04 broken"); }, gd::Failure::BadDataFile},
        {"missing data", [](GenerateDocs& t) { fs::remove(t.data); }, gd::Failure::BadDataFile},
        {"template no docx", [](GenerateDocs& t) { write_bytes(t.tmpl, "text"); }, gd::Failure::BadTemplate},
        {"template syntax",
         [](GenerateDocs& t) {
             DocxContent s;
             // The expression is never closed.
             s.body = para("{{ ФИО ");
             write_docx(t.tmpl, s);
         },
         gd::Failure::TemplateSyntax},
        {"loop over a missing name",
         [](GenerateDocs& t) {
             DocxContent s;
             // This template is well formed and fails only when the loop looks up the name, yet it
             // is reported as a syntax failure too.
             s.body = para("{% for x in Нет %}{% endfor %}");
             write_docx(t.tmpl, s);
         },
         gd::Failure::TemplateSyntax},
        {"no result folder", [](GenerateDocs& t) { fs::remove_all(t.out); }, gd::Failure::MissingPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        data_rows({{Cell("Иванов"), Cell("1")}});
        // Has to come after the template and the workbook are written, which would otherwise
        // overwrite the damage.
        c.setup(*this);
        sink = {};
        run({});
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, gd::message(c.failure));
        EXPECT_EQ(sink.messages[0].title, gd::kDocsTitle);
        // The last case removes the folder, and then there is nothing to list.
        if (fs::exists(out)) {
            EXPECT_TRUE(files_in(out).empty());
        }
    }
}

TEST_F(GenerateDocs, CancelRemovesTemporaryFolders) {
    // Calls the tool directly because run() always passes the fixture's own sink. Combining is on,
    // as that mode works through a temporary folder. The cancellation must leave the tool as an
    // exception and not turn into a message.
    test::CancellingSink cancelling(3);
    data_rows({{Cell("А")}, {Cell("Б")}, {Cell("В")}, {Cell("Г")}});
    EXPECT_THROW(gd::generate_docs_from_template(path_text(tmpl), path_text(data), "ФИО", "Т", path_text(out), "", false,
                                                 true, false, false, "", false, cancelling),
                 RunCancelled);
    EXPECT_TRUE(temp_folders().empty());
    EXPECT_TRUE(files_in(out).empty());
}

TEST_F(GenerateDocs, PdfCopiesAndPdfOnlyTakeOneConverterStart) {
    // The folder lies beside out, so the script and its log are not counted among the results.
    FakeConverter converter(dir / "lo");
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 100; ++i) rows.push_back({Cell("Ученик " + std::to_string(i)), Cell("1")});
    data_rows(rows);
    Modes m;
    m.pdf = true;
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    EXPECT_EQ(converter.starts(), 1);
    // A document and its PDF copy for each of the 100 rows, converted in one start.
    EXPECT_EQ(files_in(out).size(), 200u);
    EXPECT_TRUE(fs::exists(out / "Справка Ученик 7.pdf"));

    fs::remove_all(out);
    fs::create_directories(out);
    sink = {};
    data_rows({{Cell("Иванов")}, {Cell("Иванов")}, {Cell(" ")}});
    Modes full;
    full.full = true;
    // If it had an effect, the empty value would end the run with NotFoundValue.
    full.group = true;  // no effect in PDF-only mode
    run(full);
    EXPECT_TRUE(succeeded()) << last_text();
    EXPECT_EQ(files_in(out), (std::vector<std::string>{"Справка Иванов.pdf", "Справка Иванов_1.pdf",
                                                        "Справка Не заполнено.pdf"}));
    // The total since the converter was made: one start for the first run and one for this.
    EXPECT_EQ(converter.starts(), 2);
}

TEST_F(GenerateDocs, PdfWithoutConverter) {
    // This folder is never created, so no converter can be found in it.
    pdf::ScopedConverterSearch nowhere({dir / "empty"});
    fs::remove(data);  // refused before the data workbook is read
    for (bool full : {false, true}) {
        sink = {};
        Modes m;
        // Turns on exactly one of the two PDF modes in each pass.
        m.pdf = !full;
        m.full = full;
        run(m);
        EXPECT_EQ(last_text(), gd::message(gd::Failure::PdfLinux));
    }
}

TEST_F(GenerateDocs, PdfThroughLibreOffice) {
    if (!pdf::find_converter()) GTEST_SKIP() << "LibreOffice is not installed";
    data_rows({{Cell("Иванов"), Cell("5А")}, {Cell("Петров"), Cell("6Б")}});
    Modes m;
    m.full = true;
    m.combine = true;
    run(m);
    EXPECT_TRUE(succeeded()) << last_text();
    // The combined PDF has a fixed name, unlike the combined document, whose name goes on after
    // the prefix.
    EXPECT_EQ(files_in(out), std::vector<std::string>{"Объединенный файл.pdf"});
    EXPECT_EQ(read_bytes(out / "Объединенный файл.pdf").substr(0, 5), "%PDF-");
}
