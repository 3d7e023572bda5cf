// The extraction of single cells from many workbooks, or from the sheets of one.
#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/test_support.h"
#include "tables/extract_data_from_xlsx.h"

using namespace veltara;
using namespace veltara::extract_data_from_xlsx;
using test::TempDir;

namespace {

using Rows = std::vector<std::vector<Cell>>;

// The params path is set from root, but the workbook does not exist until many() or one() is
// called, so a test that calls neither runs the tool with a missing parameter file. Both methods
// overwrite the same file; a later call replaces the earlier layout.
struct Folders : test::RunFolders {
    fs::path params = root / "params.xlsx";
    // Multi-workbook parameters: the sheet in B2, indicators from row 3.
    void many(const std::string& sheet, const Rows& indicators) const {
        // Row 1 is a title and row 2 holds the sheet name in its second cell, which puts it at B2.
        // The indicators follow at once, each as a name in column A and an address in column B.
        Rows rows{{Cell("Параметры")}, {Cell("Лист"), Cell(sheet)}};
        rows.insert(rows.end(), indicators.begin(), indicators.end());
        test::write_workbook(params, {{"Лист1", rows}});
    }
    // Single-workbook parameters: indicators from row 2.
    void one(const Rows& indicators) const {
        // There is no sheet name in this layout, just a header row. An indicator appended here
        // therefore lands on row 2, where many() would have the sheet name.
        Rows rows{{Cell("Показатель"), Cell("Адрес")}};
        rows.insert(rows.end(), indicators.begin(), indicators.end());
        test::write_workbook(params, {{"Лист1", rows}});
    }
};

// What one run left behind: the messages it sent and the workbooks it wrote, keyed by file name
// without the time part, so that tests can look them up under fixed names.
struct Outcome {
    RecordingSink sink;
    std::map<std::string, fs::path> files;
    // A workbook that was not written reads as an empty table, so a comparison with expected rows
    // fails as a normal test failure instead of dereferencing the end of the map.
    Rows sheet(const std::string& file) const {
        auto it = files.find(file);
        return it == files.end() ? Rows{} : test::sheet_rows(it->second, "Sheet1");
    }
};

// Runs the tool on the folders and then lists whatever lies in the result folder. Since the
// listing is taken from the folder and not from the tool, a second run in the same Folders needs
// clear_out() first, or files of the earlier run would be counted with the new ones.
Outcome run(const Folders& f, bool text_mode) {
    Outcome o;
    extract_data_from_hard_xlsx(text_mode, path_text(f.params), path_text(f.data), path_text(f.out), o.sink);
    o.files = test::files_by_name_without_time(f.out);
    return o;
}

// The parent folders are made first, so a test can put a workbook in a subfolder of the data
// folder, as with sub/b.xlsx, without preparing it.
void form(const fs::path& file, const std::string& sheet, const Rows& rows) {
    fs::create_directories(file.parent_path());
    test::write_workbook(file, {{sheet, rows}});
}

// The messages quote the real file name, time included, which a test cannot know beforehand; it is
// taken from the listing. at() throws when no error workbook was written, so the test fails there
// and not on a misleading path. The "/" is joined as text because the message is compared
// character by character.
std::string errors_path(const Folders& f, const Outcome& o) {
    return path_text(f.out) + "/" + file_name_text(o.files.at("Ошибки"));
}

}  // namespace

// Only numbers count: text of digits, dates and empty cells add 0.
TEST(ExtractData, NumbersSummedOverWorkbooks) {
    Folders f;
    // B2 and C1 are chosen so that each workbook below answers differently: a.xlsx has a number
    // and a date, b.xlsx has the digit 3 as text and nothing in C1, and c.xlsm has neither cell.
    f.many("Анкета", {{Cell("Учеников"), Cell("B2")}, {Cell("Дата"), Cell("C1")}});
    form(f.data / "a.xlsx", "Анкета", {{Cell(), Cell(), Cell(DateTime{2024, 9, 1})}, {Cell(), Cell(2.0)}});
    form(f.data / "sub" / "b.xlsx", "Анкета", {{}, {Cell(), Cell("3")}});
    form(f.data / "c.xlsm", "Анкета", {{Cell("x")}});
    // Office programs leave such "~$" files beside an open workbook. It holds no workbook data, so
    // it must neither add to the count of files nor give a row in the error workbook.
    test::write_bytes(f.data / "~$a.xlsx", "lock");
    const auto before = f.inputs();
    Outcome o = run(f, false);
    ASSERT_EQ(o.sink.messages.size(), 1u);
    EXPECT_EQ(o.sink.messages[0].kind, MessageKind::Info);
    // The three are a.xlsx, b.xlsx from the subfolder and c.xlsm; the lock file is not among them.
    EXPECT_EQ(o.sink.messages[0].text, "Обработка файлов успешно завершена!\nОбработано файлов:  3 из 3");
    // The first sum is 2 from a.xlsx, plus 0 for the text "3" and 0 for the absent cell in c.xlsm.
    // The second has a date and two absent cells, so it stays 0 but still keeps its row.
    EXPECT_EQ(o.sheet("Итоговые значения"), (Rows{{Cell("Наименование показателя"), Cell("Значение показателя")},
                                                  {Cell("Учеников"), Cell(2.0)},
                                                  {Cell("Дата"), Cell(0.0)}}));
    // The check workbook shows the cells as they were found, not as they were counted: the text
    // "3" and the date appear here although both added 0 to the sums.
    Rows check = o.sheet("Проверка вычисления");
    ASSERT_EQ(check.size(), 4u);
    EXPECT_EQ(check[0], (std::vector<Cell>{Cell("Название файла"), Cell("Учеников"), Cell("Дата")}));
    // The rows follow the order in which the files were visited, which a directory walk does not
    // fix. Sorting by file name from the second row on makes the comparison stable and leaves the
    // header in place.
    std::sort(check.begin() + 1, check.end(), [](const auto& a, const auto& b) { return a[0].to_text() < b[0].to_text(); });
    EXPECT_EQ(check[1], (std::vector<Cell>{Cell("a"), Cell(2.0), Cell(DateTime{2024, 9, 1})}));
    // Empty cells at the end of a row are not read back, so b has two cells and c has one, against
    // three in the header.
    EXPECT_EQ(check[2], (std::vector<Cell>{Cell("b"), Cell("3")}));
    EXPECT_EQ(check[3], (std::vector<Cell>{Cell("c")}));
    EXPECT_EQ(o.sheet("Ошибки"), (Rows{{Cell("Название файла"), Cell("Описание ошибки")}}));
    // The run may read the data folder but must leave it as it was.
    EXPECT_EQ(f.inputs(), before);
}

// Text answers are counted per indicator, by falling count; a cell "a;b"
// gives two answers; the indicator's cell spans its rows.
TEST(ExtractData, TextAnswersCounted) {
    Folders f;
    // Z9 lies outside the sheets written below, so its indicator gets no answers and must give no
    // row between the other two.
    f.many("Л", {{Cell("Ответ"), Cell("A1")}, {Cell("Пусто"), Cell("Z9")}, {Cell("Выбор"), Cell("A2")}});
    form(f.data / "1.xlsx", "Л", {{Cell("да")}, {Cell("a;b")}});
    form(f.data / "2.xlsx", "Л", {{Cell("нет")}, {Cell(12.0)}});
    form(f.data / "3.xlsx", "Л", {{Cell("да")}, {Cell("b")}});
    Outcome o = run(f, true);
    ASSERT_EQ(o.sink.messages.size(), 1u);
    const Rows counts = o.sheet("Подсчет текстовых значений");
    // One header, two answers of the first indicator and three of the last: b twice (from "a;b"
    // and "b"), a once and 12 once, the number being counted as text. The order of a and 12, which
    // tie at one, is left unchecked.
    ASSERT_EQ(counts.size(), 6u);
    EXPECT_EQ(counts[0], (std::vector<Cell>{Cell("Название показателя"), Cell("Вариант показателя"), Cell("Количество")}));
    EXPECT_EQ(counts[1], (std::vector<Cell>{Cell("Ответ"), Cell("да"), Cell(2.0)}));
    EXPECT_EQ(counts[2], (std::vector<Cell>{Cell("Ответ"), Cell("нет"), Cell(1.0)}));
    EXPECT_EQ(counts[3][1], Cell("b"));
    EXPECT_EQ(counts[3][2], Cell(2.0));
    // The merged rows are counted from 0 like the rows in counts: 1 to 2 belong to the first
    // indicator and 3 to 5 to the last.
    const auto merged = xlsx::Reader(o.files["Подсчет текстовых значений"]).read_sheet_info("Sheet1").merged;
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].first.row, 1u);
    EXPECT_EQ(merged[0].last.row, 2u);
    EXPECT_EQ(merged[1].first.row, 3u);
    EXPECT_EQ(merged[1].last.row, 5u);

    // The closing ";" leaves an empty piece, which is not an answer.
    EXPECT_EQ(count_text_value("да;нет;да;"),
              (std::vector<std::pair<std::string, std::size_t>>{{"да", 2}, {"нет", 1}}));
    EXPECT_EQ(count_text_value(""), (std::vector<std::pair<std::string, std::size_t>>{}));
    // In text mode a value ends with ";", the separator that count_text_value splits at, while an
    // empty cell gives empty text and so no answer. In number mode a boolean gives 0, not 1.
    EXPECT_EQ(check_data(Cell(DateTime{2024, 1, 2}), true), Cell("2024-01-02 00:00:00;"));
    EXPECT_EQ(check_data(Cell(5.0), true), Cell("5;"));
    EXPECT_EQ(check_data(Cell(), true), Cell(""));
    EXPECT_EQ(check_data(Cell::boolean(true), false), Cell(0.0));
    EXPECT_EQ(check_data(Cell(2.5), false), Cell(2.5));
}

// Files that cannot be read, have no such sheet or are no workbooks, and
// addresses that name no cell, give their rows; the run goes on.
TEST(ExtractData, ProblemsOfFilesAndAddresses) {
    Folders f;
    // The addresses fail at different stages. The lowercase a1 is refused while the parameters are
    // read, whereas A0, AB14x, ZZZ0, "A1:" and the range get that far and fail on the workbook.
    // The row without an address is dropped with no error row.
    f.many("Л", {
                    {Cell("Хорошо"), Cell("A1")},
                    {Cell("Ноль"), Cell("A0")},
                    {Cell("Хвост"), Cell("AB14x")},
                    {Cell("Диапазон"), Cell("A5:B6")},
                    {Cell("Далеко"), Cell("ZZZ0")},
                    {Cell("Двоеточие"), Cell("A1:")},
                    {Cell("Строчные"), Cell("a1")},
                    {Cell("Хорошо"), Cell("A2")},  // replaces the first one, in its place
                    {Cell("Без адреса")},
                });
    form(f.data / "a.xlsx", "Л", {{Cell(1.0)}, {Cell(4.0)}});
    // The apostrophe in the second name makes the expected list of sheets switch to double quotes
    // for that name alone, the way Python prints a list of strings.
    test::write_workbook(f.data / "b.xlsx", {{"Один", {{Cell(1.0)}}}, {"Д'ва", {{Cell(1.0)}}}});
    test::write_bytes(f.data / "c.xlsx", "damaged");
    test::write_bytes(f.data / "d.docx", "doc");
    Outcome o = run(f, false);
    ASSERT_EQ(o.sink.messages.size(), 1u);
    EXPECT_EQ(o.sink.messages[0].kind, MessageKind::Info);
    // a.xlsx counts as processed even though five of its addresses failed; b.xlsx and c.xlsx do
    // not. d.docx gets an error row but is not part of the three.
    EXPECT_EQ(o.sink.messages[0].text, "В некоторых файлах обнаружены ошибки!\nОбработано файлов:  1 из 3\n "
                                       "Необработанные файлы указаны в файле " + errors_path(f, o));
    // The value is 4 from A2 and not 1 from A1, since the repeated name took over the address
    // while keeping the first position.
    EXPECT_EQ(o.sheet("Итоговые значения")[1], (std::vector<Cell>{Cell("Хорошо"), Cell(4.0)}));
    const Rows errors = o.sheet("Ошибки");
    ASSERT_GE(errors.size(), 2u);
    // Errors of the parameters come before those of the files, so this row stands directly under
    // the header.
    EXPECT_EQ(errors[1], (std::vector<Cell>{Cell("Ошибка в файле параметров"),
                                            Cell("Ошибка в написании адреса ячейки- a1 . Правильный формат написания "
                                                 "1,2,3 буквы латинского алфавита потом число. Например AZ10")}));
    // Requires the row exactly once, wherever it stands, so the order in which the files were
    // visited does not matter.
    auto has = [&](const std::string& file, const std::string& text) {
        return std::count(errors.begin(), errors.end(), std::vector<Cell>{Cell(file), Cell(text)}) == 1;
    };
    const std::string bad = " возникла ошибка. Проверьте правильность написания адреса ячейки. Правильный адрес это A2,F1211";
    EXPECT_TRUE(has("a.xlsx", "При извлечении данных показателя Ноль из ячейки A0" + bad));
    EXPECT_TRUE(has("a.xlsx", "При извлечении данных показателя Хвост из ячейки AB14x" + bad));
    EXPECT_TRUE(has("a.xlsx", "При извлечении данных показателя Далеко из ячейки ZZZ0" + bad));
    EXPECT_TRUE(has("a.xlsx", "При извлечении данных показателя Двоеточие из ячейки A1:" + bad));
    EXPECT_TRUE(has("a.xlsx", "При извлечении данных показателя Диапазон из ячейки A5:B6 возникла неопределенная ошибка"));
    EXPECT_TRUE(has("b.xlsx", "Среди листов ['Один', \"Д'ва\"] не найден лист Л. Название листа из которого вы хотите "
                              "получить данные должно быть на 2 строке файла параметров в ячейке B2"));
    EXPECT_TRUE(has("c.xlsx", "Не удалось обработать файл. Возможно файл поврежден"));
    EXPECT_TRUE(has("d.docx", "Неверное расширение файла! Обрабатываются только файлы с расширением XLSX!"));
    // One header, one row for a1, five for the addresses that failed in a.xlsx and one each for
    // b.xlsx, c.xlsx and d.docx make ten.
    EXPECT_EQ(errors.size(), 10u);
    // The indicators that name no cell stay empty in the check row.
    EXPECT_EQ(o.sheet("Проверка вычисления")[1], (std::vector<Cell>{Cell("a"), Cell(4.0)}));
}

// One workbook: every sheet is read; row 2 of the parameters is an indicator.
TEST(ExtractData, SingleWorkbookReadsEverySheet) {
    Folders f;
    f.one({{Cell("Всего"), Cell("B1")}});
    // The sheets have different names and the parameters give none, so the reading cannot depend
    // on a sheet name. The sum is 2 + 3 = 5.
    test::write_workbook(f.data / "one.xlsx", {{"1 класс", {{Cell(), Cell(2.0)}}}, {"2 класс", {{Cell(), Cell(3.0)}}}});
    test::write_bytes(f.data / "note.txt", "x");
    Outcome o = run(f, false);
    // The count is of workbooks, not of the two sheets read, and the text file is left out of it.
    EXPECT_EQ(o.sink.messages[0].text, "Обработка файлов успешно завершена!\nОбработано файлов:  1 из 1");
    EXPECT_EQ(o.sheet("Итоговые значения")[1], (std::vector<Cell>{Cell("Всего"), Cell(5.0)}));
    // The first column now names the sheet instead of the file, because the rows come from one
    // workbook.
    EXPECT_EQ(o.sheet("Проверка вычисления"), (Rows{{Cell("Название листа"), Cell("Всего")},
                                                    {Cell("1 класс"), Cell(2.0)},
                                                    {Cell("2 класс"), Cell(3.0)}}));

    // Its only workbook damaged: the error and check workbooks, no result, a warning.
    test::write_bytes(f.data / "one.xlsx", "damaged");
    // Without this the files of the first run would still be listed and the count of two below
    // would be wrong.
    f.clear_out();
    o = run(f, false);
    ASSERT_EQ(o.sink.messages.size(), 1u);
    EXPECT_EQ(o.sink.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(o.sink.messages[0].text, "Обработано 0 из 1 файлов.\n Причины необработки файлов указаны в файле " +
                                           errors_path(f, o));
    EXPECT_EQ(o.files.size(), 2u);
    // The check workbook is written even when nothing was read, with its header alone.
    EXPECT_EQ(o.sheet("Проверка вычисления").size(), 1u);
}

// Text mode where no cell held anything: the result has its header only.
TEST(ExtractData, TextModeWithoutAnyAnswer) {
    Folders f;
    // Both workbooks fill just A1, so C3 lies outside them. That is no error: the message still
    // reports two of two processed.
    f.many("Л", {{Cell("Ответ"), Cell("C3")}});
    form(f.data / "1.xlsx", "Л", {{Cell("x")}});
    form(f.data / "2.xlsx", "Л", {{Cell("y")}});
    Outcome o = run(f, true);
    EXPECT_EQ(o.sink.messages[0].text, "Обработка файлов успешно завершена!\nОбработано файлов:  2 из 2");
    EXPECT_EQ(o.sheet("Подсчет текстовых значений").size(), 1u);
}

// The cases share one set of folders and build on each other, so their order matters. The first
// has neither a workbook nor parameters, and the missing workbook is reported first; the second
// adds a workbook, the third a damaged parameter file, the fourth readable parameters with the
// unusable addresses 1A and abc, and the last a good address but no result folder.
TEST(ExtractData, FailuresEndTheRun) {
    Folders f;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        Failure failure;
        bool written;
    };
    const Case cases[] = {
        {"no workbook", [&] { test::write_bytes(f.data / "a.txt", "x"); }, Failure::NotFile, false},
        {"no parameters", [&] { form(f.data / "a.xlsx", "Л", {{Cell(1.0)}}); }, Failure::NotFoundPath, false},
        {"damaged parameters", [&] { test::write_bytes(f.params, "x"); }, Failure::BadParamsFile, false},
        {"no valid address", [&] { f.one({{Cell("a"), Cell("1A")}, {Cell("b"), Cell("abc")}}); }, Failure::NotCorrectParams,
         false},
        {"no result folder", [&] { f.one({{Cell("a"), Cell("A1")}}); fs::remove_all(f.out); }, Failure::NotFoundPath,
         false},
    };
    // prepare() runs here, just before its own case, and not when the table is built; otherwise
    // the changes of the later cases would already be in place for the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        RecordingSink sink;
        extract_data_from_hard_xlsx(false, path_text(f.params), path_text(f.data), path_text(f.out), sink);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text, message(c.failure));
        // The last case removes the result folder, and is_empty throws on a path that does not
        // exist, so existence is asked first.
        EXPECT_TRUE(!fs::exists(f.out) || fs::is_empty(f.out));
    }
}

// Rows with an empty cell in any column of the parameter sheet are left out.
TEST(ExtractData, ParameterRowsWithAnEmptyCellLeftOut) {
    // The third column is not used as a name or an address, yet the empty note is enough to drop
    // row b. Row c lacks its address. Neither leaves an error row.
    Table df({"Показатель", "Адрес", "Примечание"});
    df.add_row({Cell("a"), Cell("A1"), Cell("есть")});
    df.add_row({Cell("b"), Cell("A2"), Cell()});
    df.add_row({Cell("c"), Cell(), Cell("x")});
    const Indicators got = check_range(df);
    EXPECT_EQ(got.items, (std::vector<std::pair<std::string, std::string>>{{"a", "A1"}}));
    EXPECT_EQ(got.errors.rows(), 0u);
}

// Opens a result with a program other than the project's own reader, which could share a mistake
// with the writer. It is skipped where LibreOffice is not installed.
TEST(ExtractData, OutputsOpenInLibreOffice) {
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    Folders f;
    f.many("Л", {{Cell("Ответ"), Cell("A1")}});
    form(f.data / "1.xlsx", "Л", {{Cell("да")}});
    form(f.data / "2.xlsx", "Л", {{Cell("да")}});
    Outcome o = run(f, true);
    TempDir conv;
    // The count is expected as 2, not 2.0, so the cell must hold a number that displays as a whole
    // one.
    EXPECT_EQ(test::soffice_convert(o.files["Подсчет текстовых значений"], "csv", conv.path()),
              "Название показателя,Вариант показателя,Количество\nОтвет,да,2\n");
}
