// The merge of like workbooks in its three variants.
#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"
#include "tables/collecting_report.h"

using namespace veltara;
using namespace veltara::collecting_report;
using test::SheetContent;
using test::TempDir;

namespace {

using Rows = std::vector<std::vector<Cell>>;

// The key of the merged workbook in Outcome::files, where names lack the time of the run.
const std::string kMain = "Слияние по варианту А Общая таблица от";

struct Folders : test::RunFolders {
    fs::path reference = root / "Эталон.xlsx";
};

// file() gives an empty path for an unknown name. Its reference points into files, so it must not
// be used once the Outcome is assigned anew or gone.
struct Outcome {
    RecordingSink sink;
    std::map<std::string, fs::path> files;
    const fs::path& file(const std::string& name) const {
        // Static, because the function returns a reference to it.
        static const fs::path none;
        auto it = files.find(name);
        return it == files.end() ? none : it->second;
    }
};

// Lists the result folder after the run, so files of an earlier run there would be counted too; a
// test that looks at two runs empties the folder in between.
Outcome run(const Folders& f, HarvestVariant variant, const std::string& skip,
            const std::optional<std::string>& params = std::nullopt) {
    Outcome o;
    union_tables(variant, skip, path_text(f.reference), path_text(f.data), path_text(f.out), params, o.sink);
    o.files = test::files_by_name_without_time(f.out);
    return o;
}

void expect_message(const RecordingSink& sink, MessageKind kind, const std::string& text) {
    // On failure this leaves the helper alone, not the test that called it; it guards the access
    // to messages[0] below.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, kind);
    EXPECT_EQ(sink.messages[0].text, text);
    EXPECT_EQ(sink.messages[0].title, kTitle);
}

// A form of two sheets: a header row, then `rows` rows of data.
std::vector<SheetContent> form(const Rows& first, const Rows& second = {{Cell("Итого")}}) {
    // The default second sheet is one column wide, like Итоги in reference(), so a test that cares
    // for Ученики alone passes the check of column counts.
    Rows a{{Cell("ФИО"), Cell("Класс"), Cell("Балл")}};
    a.insert(a.end(), first.begin(), first.end());
    return {{"Ученики", a}, {"Итоги", second}};
}

void book(const fs::path& file, const std::vector<SheetContent>& sheets) {
    fs::create_directories(file.parent_path());
    test::write_workbook(file, sheets);
}

// The reference: a bold header on "Ученики", a styled empty row far below,
// and a merged title and a set column width on "Итоги".
void reference(const fs::path& file) {
    xlsx::Workbook wb(false);
    xlsx::CellStyle bold;
    bold.bold = true;
    const xlsx::StyleId b = wb.add_style(bold);
    xlsx::Sheet& s = wb.add_sheet("Ученики");
    const char* head[] = {"ФИО", "Класс", "Балл"};
    for (std::size_t c = 0; c < 3; ++c) s.set(0, c, Cell(head[c]), b);
    // Stretches the sheet to its tenth row without any text; the merge must not put the data rows
    // below it.
    s.set(9, 0, Cell(), b);
    xlsx::Sheet& t = wb.add_sheet("Итоги");
    t.set(0, 0, Cell("Итоги года"));
    t.add_merged_range(xlsx::MergedRange{0, 0, 0, 1});
    t.add_column_options(xlsx::ColumnOptions{0, 0, 25.0, false, 0, false});
    wb.save(file);
}

// Turns cells into text so that whole rows compare at once: 4.0 becomes 4, and a date becomes
// 2024-09-01 00:00:00. The type of a cell is lost and needs a check of its own.
std::vector<std::vector<std::string>> texts(const Rows& rows) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) {
        std::vector<std::string> t;
        for (const auto& c : r) t.push_back(c.to_text());
        out.push_back(t);
    }
    return out;
}

}  // namespace

// Variant А over a folder tree: files that fit are merged under the
// reference's header in walk order; every other file gets its error row.
TEST(UnionTables, ByNameMergesWhatFitsAndListsTheRest) {
    Folders f;
    reference(f.reference);
    book(f.data / "5А.xlsx", form({{Cell("Иванов"), Cell("5А"), Cell(4.0)}, {Cell("Петров"), Cell("5А"), Cell(5.0)}}));
    auto extra_sheet = form({{Cell("Сидоров"), Cell("6Б"), Cell(DateTime{2024, 9, 1})}});
    // A sheet the reference lacks is no error in this variant.
    extra_sheet.push_back({"Заметки", {{Cell("x")}}});
    // The blanks around the file name are trimmed in the file column, which shows 6Б.
    book(f.data / "sub" / " 6Б .xlsx", extra_sheet);
    auto renamed = form({{Cell("Орлов")}});
    // The number of sheets fits and a name does not, which gives another error than the file with
    // one sheet below.
    renamed[1].name = "Итог";
    book(f.data / "renamed.xlsx", renamed);
    book(f.data / "one sheet.xlsx", {form({})[0]});
    // Both sheets are one column too wide, so this file gives two error rows.
    auto wide = form({{Cell("Козлов"), Cell("7В"), Cell(3.0), Cell("лишнее")}}, {{Cell("a"), Cell("b")}});
    book(f.data / "wide.xlsm", wide);
    // Skipped without an error row, as the lock file and the document below are.
    book(f.data / "sub" / "Эталон.xlsx", form({{Cell("не брать")}}));  // named like the reference
    test::write_bytes(f.data / "damaged.xlsx", "PK\x03\x04 not a workbook");
    test::write_bytes(f.data / "~$5А.xlsx", "lock");
    test::write_bytes(f.data / "notes.docx", "doc");
    // Taken before the run and compared at the end: the merge must leave its sources as they were.
    const auto before = f.inputs();

    // Blanks around the number are accepted.
    Outcome o = run(f, HarvestVariant::ByName, " 1 ");
    expect_message(o.sink, MessageKind::Info, kDoneMessage);
    ASSERT_EQ(o.files.size(), 2u);
    const fs::path& merged = o.file(kMain);
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(xlsx::Reader(merged).sheet_names(), (std::vector<std::string>{"Ученики", "Итоги"}));
    const auto rows = texts(test::sheet_rows(merged, "Ученики"));
    // The reference's header moved right under the file column; the data rows
    // follow it directly, the styled empty row of the reference gone.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Файл откуда взяты данные", "ФИО", "Класс", "Балл"}));
    // The last cell is the position of the row within its file and has no caption in the header.
    // It starts again at 1 for 6Б.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"5А", "Иванов", "5А", "4", "1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"5А", "Петров", "5А", "5", "2"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"6Б", "Сидоров", "6Б", "2024-09-01 00:00:00", "1"}));
    // Merged values are text; the position is a number.
    const auto typed = test::sheet_rows(merged, "Ученики");
    EXPECT_TRUE(typed[1][3].is_text());
    EXPECT_TRUE(typed[1][4].is_number());

    const auto errors = texts(test::sheet_rows(o.file("Слияние по варианту А Ошибки от"), "Sheet"));
    const std::vector<std::vector<std::string>> expected_errors{
        {"Название файла", "Наименование листа", "Тип ошибки", "Описание ошибки"},
        {"damaged", "Не удалось обработать файл", "При открытии файла возникла ошибка",
         "Проверьте указанный файл на целостность и соответствие содержимого эталонному файлу"},
        {"one sheet", "", "Не совпадает количество или название листов в файле", "Листы, которые есть в файле: Ученики"},
        {"renamed", "", "Названия листов отличаются от эталонных", "Отличаются следующие названия листов {'Итог'}"},
        {"wide", "Ученики", "Количество колонок отличается от эталонного", "Ожидалось 3 колонок, а в листе 4"},
        {"wide", "Итоги", "Количество колонок отличается от эталонного", "Ожидалось 1 колонок, а в листе 2"},
    };
    // Files of one folder come in the order the system lists them.
    auto sorted = errors, expected_sorted = expected_errors;
    // The header stays in place; the rows after it are sorted on both sides.
    std::sort(sorted.begin() + 1, sorted.end());
    std::sort(expected_sorted.begin() + 1, expected_sorted.end());
    EXPECT_EQ(sorted, expected_sorted);
    EXPECT_EQ(f.inputs(), before);
}

// Formatting of the reference moves with its cells; the first sheet's widths
// are fitted to the merged text, the others keep the reference's.
TEST(UnionTables, ReferenceLayoutCarriedOver) {
    Folders f;
    reference(f.reference);
    book(f.data / "a.xlsx", form({{Cell("Очень длинная фамилия"), Cell("5А"), Cell(1.0)}}));
    Outcome o = run(f, HarvestVariant::ByName, "1");
    xlsx::FormatReader merged(o.file(kMain));
    bool bold_header = false;
    merged.read_sheet("Ученики", [&](xlsx::FormattedCell&& c) {
        // Column 1, because the file column pushed the reference's cells one to the right.
        if (c.row == 0 && c.col == 1) bold_header = c.styled && merged.styles()[c.xf].bold;
    });
    EXPECT_TRUE(bold_header);
    xlsx::Reader reader(o.file(kMain));
    const auto widths = reader.read_sheet_info("Ученики").columns;
    ASSERT_GE(widths.size(), 2u);
    // Widths count characters and not bytes: 24 + 2 here, where UTF-8 takes 45 bytes for the same
    // text.
    EXPECT_EQ(widths[0].width, 26.0);  // "Файл откуда взяты данные" + 2
    EXPECT_EQ(widths[1].width, 23.0);  // "Очень длинная фамилия" + 2
    const auto info = reader.read_sheet_info("Итоги");
    ASSERT_EQ(info.merged.size(), 1u);
    // The title was merged over columns 0 and 1 in the reference; both ends moved by one.
    EXPECT_EQ(info.merged[0].first.col, 1u);
    EXPECT_EQ(info.merged[0].last.col, 2u);
    ASSERT_EQ(info.columns.size(), 1u);
    EXPECT_EQ(info.columns[0].first, 1u);
    EXPECT_EQ(info.columns[0].width, 25.0);
}

TEST(UnionTables, SkippedRowsAndEmptyRows) {
    Folders f;
    test::write_workbook(f.reference, {{"Лист1", {{Cell("Заголовок"), Cell("")}, {Cell("A"), Cell("B")}}}});
    // With two rows skipped, x1, x2 and x3 remain. The empty row between them is neither copied
    // nor counted, so they get positions 1, 2 and 3.
    Rows rows{{Cell("Заголовок")}, {Cell("A"), Cell("B")}, {Cell("x1")}, {}, {Cell("x2"), Cell(2.0)}, {Cell(), Cell("x3")}};
    book(f.data / "f.xlsx", {{"Лист1", rows}});
    Outcome o = run(f, HarvestVariant::ByName, "2");
    const auto got = texts(test::sheet_rows(o.file(kMain), "Лист1"));
    ASSERT_EQ(got.size(), 5u);
    // The short row is filled up to the reference's two columns, which keeps the positions in one
    // column.
    EXPECT_EQ(got[2], (std::vector<std::string>{"f", "x1", "", "1"}));
    EXPECT_EQ(got[3], (std::vector<std::string>{"f", "x2", "2", "2"}));
    EXPECT_EQ(got[4], (std::vector<std::string>{"f", "", "x3", "3"}));
}

// Variant Б matches sheets by position and refuses a file with an extra sheet.
TEST(UnionTables, ByPosition) {
    Folders f;
    test::write_workbook(f.reference, {{"Один", {{Cell("a")}}}, {"Два", {{Cell("b")}}}});
    // X and Y differ from the reference in name and still go to Один and Два.
    book(f.data / "other names.xlsx", {{"X", {{Cell("a")}, {Cell("1")}}}, {"Y", {{Cell("b")}, {Cell("2")}}}});
    book(f.data / "extra.xlsx", {{"Один", {{Cell("a")}}}, {"Два", {{Cell("b")}}}, {"Три", {{Cell("c")}}}});
    Outcome o = run(f, HarvestVariant::ByPosition, "1");
    const fs::path& merged = o.file("Слияние по варианту Б Общая таблица от");
    EXPECT_EQ(texts(test::sheet_rows(merged, "Два")),
              (std::vector<std::vector<std::string>>{{"Файл откуда взяты данные", "b"}, {"other names", "2", "1"}}));
    const auto errors = texts(test::sheet_rows(o.file("Слияние по варианту Б Ошибки от"), "Sheet"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], (std::vector<std::string>{"extra", "", "Не совпадает количество или название листов в файле",
                                                   "Листы, которые есть в файле: Один,Два,Три"}));
}

// Variant В reads only the listed sheets, each with its own header rows; a
// sheet it does not list stays as in the reference.
TEST(UnionTables, ByParams) {
    Folders f;
    test::write_workbook(f.reference, {{"Один", {{Cell("a")}}}, {"Два", {{Cell("t")}, {Cell("b")}}}});
    const fs::path params = f.root / "params.xlsx";
    // Два is listed twice and the later number counts: with 2 the rows t and b are header and
    // данные is merged, while 5 would skip the whole sheet. The empty row between them is passed
    // over.
    test::write_workbook(params, {{"Лист", {{Cell("Два"), Cell(5.0)}, {}, {Cell("Два"), Cell("2")}}}});
    book(f.data / "f.xlsx", {{"Два", {{Cell("t")}, {Cell("b")}, {Cell("данные")}}}});
    // The skip text is no number, yet the run succeeds, because this variant takes its numbers
    // from the parameters. The data file may lack Один, as that sheet is not listed.
    Outcome o = run(f, HarvestVariant::ByParams, "не число", path_text(params));
    expect_message(o.sink, MessageKind::Info, kDoneMessage);
    const fs::path& merged = o.file("Слияние по варианту В Общая таблица от");
    EXPECT_EQ(texts(test::sheet_rows(merged, "Один")), (std::vector<std::vector<std::string>>{{"Файл откуда взяты данные", "a"}}));
    // The caption of the file column stands in the first row; the second header row has an empty
    // cell there.
    EXPECT_EQ(texts(test::sheet_rows(merged, "Два")),
              (std::vector<std::vector<std::string>>{{"Файл откуда взяты данные", "t"}, {"", "b"}, {"f", "данные", "1"}}));

    // A sheet the reference lacks ends the run before anything is written.
    test::write_workbook(params, {{"Лист", {{Cell("Два"), Cell(1.0)}, {Cell("Три"), Cell(1.0)}, {Cell("Пять"), Cell(0.0)}}}});
    // The first run's workbooks have to go, or o.files would not be empty below.
    f.clear_out();
    o = run(f, HarvestVariant::ByParams, "", path_text(params));
    // The message lists both unknown sheets in the order of the parameters.
    expect_message(o.sink, MessageKind::Error,
                   "Не совпадают следующие названия листов в файле параметров и в эталонном файле\n{'Три', 'Пять'}!");
    EXPECT_TRUE(o.files.empty());
}

TEST(UnionTables, FailuresEndTheRunWithTheirMessage) {
    Folders f;
    test::write_workbook(f.reference, {{"Лист1", {{Cell("a")}}}});
    const fs::path bad_params = f.root / "bad params.xlsx";
    test::write_workbook(bad_params, {{"Лист", {{Cell("Лист1"), Cell("два")}}}});
    struct Case {
        const char* what;
        HarvestVariant variant;
        std::string skip;
        std::optional<std::string> params;
        // Runs just before its case and changes the shared folders. The changes stay, so the order
        // of the cases matters: the damaged reference is written anew by the case after it, and
        // the result folder is removed last.
        std::function<void()> prepare;
        std::string message;
    };
    // The same text stands for a missing parameter file and a missing result folder.
    const std::string not_found =
        "Выберите файл с параметрами!\nЕсли вы выбрали файл с параметрами, а ошибка повторяется,то перенесите папку \nс "
        "файлами которые вы хотите обработать в корень диска. Проблема может быть в \n в слишком длинном пути к "
        "обрабатываемым файлам или конечной папке";
    // A word, a fraction, a negative number and an empty field get this one message.
    const std::string whole = "Введите целое число в поле для ввода количества пропускаемых строк!!!";
    const Case cases[] = {
        {"text", HarvestVariant::ByName, "два", {}, [] {}, whole},
        {"fraction", HarvestVariant::ByPosition, "1.5", {}, [] {}, whole},
        {"negative", HarvestVariant::ByName, "-1", {}, [] {}, whole},
        {"empty", HarvestVariant::ByName, "", {}, [] {}, whole},
        {"damaged reference", HarvestVariant::ByName, "0", {}, [&] { test::write_bytes(f.reference, "garbage"); },
         "Не удалось обработать эталонный файл. Возможно файл поврежден"},
        {"missing parameters", HarvestVariant::ByParams, "", path_text(f.root / "нет.xlsx"),
         [&] { test::write_workbook(f.reference, {{"Лист1", {{Cell("a")}}}}); }, not_found},
        {"parameters without a number", HarvestVariant::ByParams, "", path_text(bad_params), [] {},
         "В файле с параметрами слияния в колонке B должно быть целое число строк, которые нужно пропустить. "
         "Проверьте строку листа Лист1"},
        {"missing result folder", HarvestVariant::ByName, "0", {}, [&] { fs::remove_all(f.out); }, not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        RecordingSink sink;
        union_tables(c.variant, c.skip, path_text(f.reference), path_text(f.data), path_text(f.out), c.params, sink);
        expect_message(sink, MessageKind::Error, c.message);
        // The last case deletes the folder, and is_empty throws for a path that does not exist, so
        // exists comes first.
        EXPECT_TRUE(!fs::exists(f.out) || fs::is_empty(f.out));
    }
}

// A folder without any workbook still gives the reference's layout and an
// error workbook of its header only.
TEST(UnionTables, NoDataFiles) {
    Folders f;
    reference(f.reference);
    Outcome o = run(f, HarvestVariant::ByName, "0");
    expect_message(o.sink, MessageKind::Info, kDoneMessage);
    EXPECT_EQ(texts(test::sheet_rows(o.file(kMain), "Ученики")),
              (std::vector<std::vector<std::string>>{{"Файл откуда взяты данные", "ФИО", "Класс", "Балл"}}));
    EXPECT_EQ(texts(test::sheet_rows(o.file("Слияние по варианту А Ошибки от"), "Sheet")).size(), 1u);
    // Both workbooks are reported as finished although no file was merged.
    EXPECT_EQ(o.sink.finished_outputs().size(), 2u);
}

// The merged workbook opens in openpyxl without a warning and in LibreOffice.
TEST(UnionTables, OutputOpensElsewhere) {
    Folders f;
    reference(f.reference);
    book(f.data / "5А.xlsx", form({{Cell("Иванов"), Cell("5А"), Cell(4.0)}}));
    Outcome o = run(f, HarvestVariant::ByName, "1");
    // Stands before the LibreOffice part because GTEST_SKIP returns from the test; the other way
    // round, a machine without LibreOffice would skip this check too.
    if (test::have_openpyxl()) {
        const auto py = test::openpyxl_dump(o.file(kMain));
        ASSERT_TRUE(py.ok) << py.error;
        // Rows and columns count from 1 here: row 2, column 2 is the first data cell after the
        // file column.
        EXPECT_EQ(py.value("Ученики", 2, 2), "Иванов");
        EXPECT_EQ(py.value("Ученики", 2, 5), "1");
    }
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir conv;
    // CSV holds one sheet, here the first. The header line ends with a comma because the position
    // column has no caption.
    EXPECT_EQ(test::soffice_convert(o.file(kMain), "csv", conv.path()),
              "Файл откуда взяты данные,ФИО,Класс,Балл,\n5А,Иванов,5А,4,1\n");
}
