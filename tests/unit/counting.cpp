// The counting report: ranges summed over many workbooks or over the sheets of one.
#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/test_support.h"
#include "tables/counting.h"

using namespace veltara;
using namespace veltara::counting;
using test::SheetContent;
using test::TempDir;

namespace {

using Rows = std::vector<std::vector<Cell>>;

struct Folders : test::RunFolders {
    fs::path params = root / "params.xlsx";
    void param_rows(const Rows& rows) const {
        Rows all{{Cell("Название листа"), Cell("Диапазон"), Cell("Количество колонок")}};
        all.insert(all.end(), rows.begin(), rows.end());
        test::write_workbook(params, {{"Параметры", all}});
    }
};

struct Outcome {
    RecordingSink sink;
    std::map<std::string, fs::path> files;
    Rows sheet(const std::string& file, const std::string& sheet) const {
        auto it = files.find(file);
        if (it == files.end()) return {};
        return test::sheet_rows(it->second, sheet);
    }
};

Outcome run(const Folders& f) {
    Outcome o;
    counting_table_report(path_text(f.params), path_text(f.data), path_text(f.out), o.sink);
    o.files = test::files_by_name_without_time(f.out);
    return o;
}

void expect_done(const RecordingSink& sink) {
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(sink.messages[0].text, kDoneMessage);
}

// A workbook whose sheet holds `cells` from row 5 on, from column A.
void report(const fs::path& file, const std::string& sheet, const Rows& cells) {
    Rows rows(4);
    rows.insert(rows.end(), cells.begin(), cells.end());
    fs::create_directories(file.parent_path());
    test::write_workbook(file, {{sheet, rows}});
}

}  // namespace

// Numbers and text that reads as a number are summed, other text counts as 0.
TEST(CountingReport, SumsRangesOverWorkbooks) {
    Folders f;
    f.param_rows({{Cell("Лист1"), Cell("A5:B5"), Cell(2.0)}});
    report(f.data / "a.xlsx", "Лист1", {{Cell(1.0), Cell("нет")}});
    report(f.data / "sub" / "b.xlsm", "Лист1", {{Cell(2.0), Cell("4")}});
    const auto before = f.inputs();
    Outcome o = run(f);
    expect_done(o.sink);
    ASSERT_EQ(o.files.size(), 3u);
    const Rows totals = o.sheet("Итог подсчета", "Лист1_A5-B5");
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0], (std::vector<Cell>{Cell(), Cell("Колонка 1"), Cell("Колонка 2")}));
    EXPECT_EQ(totals[1], (std::vector<Cell>{Cell("Строка 1"), Cell(3.0), Cell(4.0)}));
    // The check list keeps the cells as read, named by the files' short names.
    const Rows check = o.sheet("Данные для проверки подсчета", "Лист1_A5-B5");
    ASSERT_EQ(check.size(), 3u);
    EXPECT_EQ(check[0], (std::vector<Cell>{Cell("Номер строки"), Cell("Название файла"), Cell("Колонка 1"), Cell("Колонка 2")}));
    EXPECT_EQ(check[1], (std::vector<Cell>{Cell("Строка 1"), Cell("a"), Cell(1.0), Cell("нет")}));
    EXPECT_EQ(check[2], (std::vector<Cell>{Cell("Строка 1"), Cell("b"), Cell(2.0), Cell("4")}));
    EXPECT_EQ(o.sheet("Ошибки при подсчете", "Ошибки"),
              (Rows{{Cell("Название файла"), Cell("Название листа"), Cell("Описание ошибки")}}));
    EXPECT_EQ(xlsx::Reader(o.files["Итог подсчета"]).sheet_names(), (std::vector<std::string>{"Лист1_A5-B5"}));
    EXPECT_EQ(f.inputs(), before);
}

// Empty cells of a column of numbers stay empty; elsewhere they count as 0.
// A formula counts with its saved result, or as an empty cell without one.
TEST(CountingReport, EmptyCellsAndFormulas) {
    Folders f;
    f.param_rows({{Cell("Л"), Cell("A5:A6"), Cell(1.0)}});
    report(f.data / "a.xlsx", "Л", {{Cell(5.0)}, {}});
    report(f.data / "b.xlsx", "Л", {{Cell(7.0)}, {}});
    Outcome o = run(f);
    EXPECT_EQ(o.sheet("Итог подсчета", "Л_A5-A6"),
              (Rows{{Cell(), Cell("Колонка 1")}, {Cell("Строка 1"), Cell(12.0)}, {Cell("Строка 2")}}));

    report(f.data / "b.xlsx", "Л", {{Cell(7.0)}, {Cell("нет")}});
    xlsx::Workbook wb(false);
    xlsx::Sheet& s = wb.add_sheet("Л");
    s.set_formula(4, 0, "2*5", Cell(10.0));
    s.set_formula(5, 0, "1+1");  // never calculated
    wb.save(f.data / "c.xlsx");
    f.clear_out();
    o = run(f);
    EXPECT_EQ(o.sheet("Итог подсчета", "Л_A5-A6"),
              (Rows{{Cell(), Cell("Колонка 1")}, {Cell("Строка 1"), Cell(22.0)}, {Cell("Строка 2"), Cell(0.0)}}));
}

// One workbook: the ranges are summed over all of its sheets.
TEST(CountingReport, SingleWorkbookSumsOverItsSheets) {
    Folders f;
    f.param_rows({{Cell(), Cell("A1:A1"), Cell(1.0)}, {Cell("любой"), Cell("A1:A1"), Cell(1.0)}});
    test::write_workbook(f.data / "one.xlsx", {{"Март", {{Cell(1.0)}}}, {"Апрель", {{Cell("2")}}}, {"Май", {{Cell(3.5)}}}});
    test::write_bytes(f.data / "old.xls", "x");
    test::write_bytes(f.data / "readme.txt", "x");
    Outcome o = run(f);
    expect_done(o.sink);
    EXPECT_EQ(o.sheet("Итог подсчета", "A1_A1"), (Rows{{Cell(), Cell("Колонка 1")}, {Cell("Строка 1"), Cell(6.5)}}));
    const Rows check = o.sheet("Данные для проверки подсчета", "A1_A1");
    ASSERT_EQ(check.size(), 4u);
    EXPECT_EQ(check[0][1], Cell("Название листа"));
    EXPECT_EQ(check[2], (std::vector<Cell>{Cell("Строка 1"), Cell("Апрель"), Cell(2.0)}));
    EXPECT_EQ(o.sheet("Ошибки при подсчете", "Ошибки"),
              (Rows{{Cell("Название файла"), Cell("Название листа"), Cell("Описание ошибки")},
                    {Cell("old.xls"), Cell(), Cell("Программа обрабатывает файлы с разрешением xlsx, xlsm. XLS и ODS "
                                                   "файлы не обрабатываются !")}}));
}

// Every problem of the parameters, of a file or of a range is a row of the
// error workbook; the run goes on.
TEST(CountingReport, ProblemsBecomeErrorRows) {
    Folders f;
    f.param_rows({
        {Cell("Л"), Cell("a5:b5"), Cell(2.0)},         // lower case
        {Cell("Л"), Cell("A5 :B5"), Cell(2.0)},        // a blank
        {Cell("Л"), Cell("B6:A5"), Cell(1.0)},         // corners the wrong way round
        {Cell("Л"), Cell("A5:B5"), Cell(3.0)},         // three columns asked, two in the range
        {Cell("Л"), Cell("A0:A1"), Cell(1.0)},         // beyond the sheet's rows
        {Cell("Л"), Cell("ZZZ1:ZZZ2"), Cell(1.0)},     // beyond its columns
        {Cell("Л"), Cell("A1:B2"), Cell("0")},         // no columns: left out
        {Cell("Л"), Cell("A5:A5")},                    // no column count: left out
        {Cell("Л"), Cell("C1:C2000000"), Cell(1.0)},   // past the last row
    });
    report(f.data / "a.xlsx", "Л", {{Cell(1.0), Cell(2.0)}});
    test::write_workbook(f.data / "no sheet.xlsx", {{"Другой", {{Cell(1.0)}}}});
    test::write_bytes(f.data / "broken.xlsx", "PK\x05\x06 broken");
    test::write_bytes(f.data / "~$a.xlsx", "lock");
    Outcome o = run(f);
    expect_done(o.sink);
    const Rows errors = o.sheet("Ошибки при подсчете", "Ошибки");
    const std::string format =
        " . Правильный формат написания 1 или 2 буквы латинского алфавита потом число потом двоеточие потом одна или 2 "
        "буквы латинского алфавита потом число. Например F2:AZ10";
    const Rows params_errors{
        {Cell("Ошибка в файле параметров"), Cell("Строка Л"), Cell("Ошибка в написании диапазона- a5:b5" + format)},
        {Cell("Ошибка в файле параметров"), Cell("Строка Л"), Cell("Ошибка в написании диапазона- A5 :B5" + format)},
        {Cell("Ошибка в файле параметров"), Cell("Строка Л"), Cell("Ошибка в написании диапазона- B6:A5" + format)},
    };
    ASSERT_GE(errors.size(), 4u);
    EXPECT_EQ(Rows(errors.begin() + 1, errors.begin() + 4), params_errors);
    const std::string beyond = " превышает допустимые для листа xlsx значения. Допустимые значения от 1 до 1048576";
    const Rows a_errors{
        {Cell("a"), Cell("Л"),
         Cell("Указанный для листа Л диапазон A5:B5 не совпадает с количество обрабатываемых колонок. В параметрах "
              "отчета указано количество обрабатываемых колонок равное 3, а указанный диапазон занимает 2")},
        {Cell("a"), Cell("Л"), Cell("Указанный для листа Л диапазон A0:A1" + beyond)},
        {Cell("a"), Cell("Л"), Cell("Указанный для листа Л диапазон ZZZ1:ZZZ2" + beyond)},
        {Cell("a"), Cell("Л"), Cell("Указанный для листа Л диапазон C1:C2000000" + beyond)},
    };
    const Rows file_errors{
        {Cell("no sheet.xlsx"), Cell(), Cell("В файле отсутствуют указанные листы :Л")},
        {Cell("broken.xlsx"), Cell(), Cell("Не удалось обработать файл. Возможно файл поврежден")},
    };
    Rows rest(errors.begin() + 4, errors.end());
    for (const auto& row : a_errors) EXPECT_EQ(std::count(rest.begin(), rest.end(), row), 1);
    for (const auto& row : file_errors) EXPECT_EQ(std::count(rest.begin(), rest.end(), row), 1);
    EXPECT_EQ(rest.size(), a_errors.size() + file_errors.size());
    // An entry whose every range failed has a totals sheet of its header only.
    EXPECT_EQ(o.sheet("Итог подсчета", "Л_A5-B5"), (Rows{{Cell(), Cell("Колонка 1"), Cell("Колонка 2"), Cell("Колонка 3")}}));
}

// Ranges too big to hold: a block over a million cells, and check lists
// that would not fit on a sheet.
TEST(CountingReport, RangesTooBigToHold) {
    Folders f;
    f.param_rows({{Cell("Л"), Cell("A1:Z100000"), Cell(26.0)}, {Cell("Л"), Cell("B1:B524288"), Cell(1.0)}});
    report(f.data / "a.xlsx", "Л", {{Cell(1.0), Cell(2.0)}});
    report(f.data / "b.xlsx", "Л", {{Cell(1.0), Cell(3.0)}});
    Outcome o = run(f);
    expect_done(o.sink);
    const Rows errors = o.sheet("Ошибки при подсчете", "Ошибки");
    ASSERT_EQ(errors.size(), 4u);
    const Cell huge("Указанный для листа Л диапазон A1:Z100000 слишком велик: в нем больше 1000000 ячеек. Разделите "
                    "его на несколько диапазонов");
    EXPECT_EQ(errors[1][2], huge);
    EXPECT_EQ(errors[2][2], huge);
    // The second file read (the order within a folder is the system's) no longer fits.
    const bool a_left_out = errors[3][0] == Cell("a");
    EXPECT_EQ(errors[3], (std::vector<Cell>{Cell(a_left_out ? "a" : "b"), Cell("Л"),
                                            Cell("Указанный для листа Л диапазон B1:B524288 слишком велик: данные для "
                                                 "проверки подсчета не поместятся в файл. Уменьшите диапазон или "
                                                 "обработайте файлы по частям")}));
    // The range left out of one file is left out of its totals too.
    EXPECT_EQ(o.sheet("Итог подсчета", "Л_B1-B524288")[5][1], Cell(a_left_out ? 3.0 : 2.0));
}

TEST(CountingReport, FailuresEndTheRunWithoutOutputs) {
    Folders f;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        Failure failure;
    };
    const Case cases[] = {
        {"no workbook", [&] { test::write_bytes(f.data / "a.xls", "x"); }, Failure::NotFile},
        {"no parameters",
         [&] {
             test::write_workbook(f.data / "a.xlsx", {{"Л", {{Cell(1.0)}}}});
             test::write_workbook(f.data / "b.xlsx", {{"Л", {{Cell(1.0)}}}});
         },
         Failure::BadParamsFile},
        {"damaged parameters", [&] { test::write_bytes(f.params, "not a workbook"); }, Failure::BadParamsFile},
        {"no valid range", [&] { f.param_rows({{Cell("Л"), Cell("A1"), Cell(1.0)}, {Cell("Л"), Cell("1:2"), Cell(1.0)}}); },
         Failure::NotCorrectParams},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        Outcome o = run(f);
        ASSERT_EQ(o.sink.messages.size(), 1u);
        EXPECT_EQ(o.sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(o.sink.messages[0].text, message(c.failure));
        EXPECT_TRUE(o.files.empty());
    }
    EXPECT_EQ(message(Failure::NotFile), "Не найдено ни одного файла Excel (xlsx).");
}

TEST(CountingReport, OutputsOpenInLibreOffice) {
    if (!test::have_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    Folders f;
    f.param_rows({{Cell("Лист1"), Cell("A5:B6"), Cell(2.0)}});
    report(f.data / "a.xlsx", "Лист1", {{Cell(1.0), Cell(2.0)}, {Cell(3.0)}});
    report(f.data / "b.xlsx", "Лист1", {{Cell(1.0), Cell(2.0)}, {Cell(3.0)}});
    Outcome o = run(f);
    TempDir conv;
    EXPECT_EQ(test::soffice_convert(o.files["Итог подсчета"], "csv", conv.path()),
              ",Колонка 1,Колонка 2\nСтрока 1,2,4\nСтрока 2,6,\n");
}
