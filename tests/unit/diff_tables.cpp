/*
 * Tests the comparison of two tables at two levels. compare_tables works on tables in memory and
 * returns three views of the differences: by columns, by rows, and with computed numbers.
 * find_diffrence wraps it for files: it reads a sheet from each of two workbooks, compares them
 * and writes the views to a new workbook, reporting success or failure through the sink. The file
 * tests write their input into a temporary folder and read the result back as text. Failures and a
 * cancelled run must leave the result folder empty.
 */
#include "tables/diff_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::diff_tables;
using veltara::test::SheetContent;
using veltara::test::TempDir;

namespace {

using Rows = std::vector<std::vector<Cell>>;

// Takes both arguments by value so that the names and cells can be moved into the table.
Table make_table(std::vector<std::string> names, Rows rows) {
    Table t(std::move(names));
    for (auto& r : rows) t.add_row(std::move(r));
    return t;
}

// A sheet of `rows` data rows under the header ФИО, Класс, Сумма.
Rows sums_sheet(int rows) {
    // The header is element 0, so element n is sheet row n + 1. The amounts are texts, not
    // numbers: sums_sheet(3) holds "100", "200" and "300".
    Rows out{{"ФИО", "Класс", "Сумма"}};
    for (int i = 0; i < rows; ++i)
        out.push_back({Cell("Ученик " + std::to_string(i)), Cell("5А"), Cell(std::to_string(100 * (i + 1)))});
    return out;
}

// The cells of a written sheet as text, "" for an empty cell; numbers are
// marked with a leading "#" so that the tests see numbers written as numbers.
std::vector<std::vector<std::string>> grid(const fs::path& file, const std::string& sheet) {
    xlsx::Reader reader(file);
    std::vector<std::vector<std::string>> out;
    reader.for_each_row(sheet, xlsx::CellMode::Typed, [&](xlsx::RowView row) {
        // Row numbers start at 1. Resizing to the number, instead of appending, keeps a skipped
        // sheet row as an empty line, so an index in the result always matches a sheet row.
        out.resize(row.number);
        auto& line = out[row.number - 1];
        // Without the mark a number 5 and a text 5 would look the same in the expected grids.
        for (const Cell& c : row.cells) line.push_back(c.missing() ? "" : (c.is_number() ? "#" : "") + c.to_text());
        // Returning true asks the reader for the next row.
        return true;
    });
    return out;
}

// The order of a directory listing is unspecified, which is enough here because the tests expect
// one file or none.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

// Filled by run_diff through a reference, so the sink and the files found can be examined after
// the call.
struct DiffRun {
    RecordingSink sink;
    std::vector<fs::path> outputs;
};

// Writes the two sheets as "Лист1" of two workbooks and compares them.
void run_diff(const TempDir& dir, const Rows& a, const Rows& b, DiffRun& run, const std::string& sheet_a = "Лист1",
              const std::string& sheet_b = "Лист1") {
    // The workbooks always contain "Лист1"; sheet_a and sheet_b only change which sheet the tool
    // is asked for. That is how a test provokes a missing sheet.
    test::write_workbook(dir / "a.xlsx", {SheetContent{"Лист1", a}});
    test::write_workbook(dir / "b.xlsx", {SheetContent{"Лист1", b}});
    // The tool does not create the result folder but reports its absence as a failure, so it has
    // to exist before the call.
    fs::create_directories(dir / "out");
    find_diffrence(sheet_a, sheet_b, path_text(dir / "a.xlsx"), path_text(dir / "b.xlsx"), path_text(dir / "out"),
                   run.sink);
    // Listed after the run and even after a failed one, so that a test can check that nothing was
    // written.
    run.outputs = files_in(dir / "out");
}

}  // namespace

TEST(FindDiffrence, IdenticalTablesGiveEmptySheets) {
    TempDir dir;
    DiffRun run;
    run_diff(dir, sums_sheet(3), sums_sheet(3), run);
    ASSERT_EQ(run.sink.messages.size(), 1u);
    EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Info);
    EXPECT_EQ(run.sink.messages[0].text, kSuccessMessage);
    EXPECT_EQ(run.sink.messages[0].title, kTitle);
    ASSERT_EQ(run.outputs.size(), 1u);
    const std::string name = file_name_text(run.outputs[0]);
    // "Разница между 2 таблицами HH_MM_SS.xlsx"
    EXPECT_EQ(name.rfind("Разница между 2 таблицами ", 0), 0u) << name;
    // The time in the name differs from run to run, so only the length is compared. It is the same
    // for any time written as three two-digit parts.
    EXPECT_EQ(name.size(), std::string("Разница между 2 таблицами 12_34_56.xlsx").size()) << name;

    xlsx::Reader reader(run.outputs[0]);
    // A fourth sheet named "Sheet" follows the three views, and without differences all four are
    // empty, headers included.
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{kSheetByColumns, kSheetByRows, kSheetValues, "Sheet"}));
    for (const auto& s : reader.sheet_names()) EXPECT_TRUE(grid(run.outputs[0], s).empty()) << s;
}

// One cell of Сумма changed from 200 to 250 in sheet row 5: all three sheets
// with their exact layout, labels and computed numbers.
TEST(FindDiffrence, OneChangedCellLayout) {
    TempDir dir;
    Rows a = sums_sheet(6), b = sums_sheet(6);
    // Element 4 is sheet row 5. Both tables get a new value, because sums_sheet put 400 there, and
    // everything else stays equal.
    a[4][2] = Cell("200");
    b[4][2] = Cell("250");
    DiffRun run;
    run_diff(dir, a, b, run);
    ASSERT_EQ(run.sink.messages.size(), 1u);
    ASSERT_EQ(run.sink.messages[0].kind, MessageKind::Info);
    ASSERT_EQ(run.outputs.size(), 1u);
    const fs::path out = run.outputs[0];

    using G = std::vector<std::vector<std::string>>;
    // The group name stands only above the first of its two sub-columns. The row label has the #
    // mark and the values do not, because the label is written as a number and the compared cells
    // keep their text.
    EXPECT_EQ(grid(out, kSheetByColumns), (G{{"", "Сумма"},
                                             {"", "Первая таблица", "Вторая таблица"},
                                             {"№ строки"},
                                             {"#5", "200", "250"}}));
    // The same difference turned round: the two tables stand below each other, and the row number
    // appears only on the first line of the pair.
    EXPECT_EQ(grid(out, kSheetByRows), (G{{"", "", "Сумма"},
                                          {"№ строки", "Таблица"},
                                          {"#5", "Первая таблица", "200"},
                                          {"", "Вторая таблица", "250"}}));
    // The numbers follow from 200 and 250: the difference is 50, the share 250 / 200 is 125
    // percent, and the change is 25 percent.
    EXPECT_EQ(grid(out, kSheetValues),
              (G{{"", "Сумма"},
                 {"", "Первая таблица", "Вторая таблица", "Разница между первым и вторым значением",
                  "% второго от первого значения", "Изменение в процентах"},
                 {"№ строки"},
                 {"#5", "200", "250", "#50", "#125", "#25"}}));
}

// The three computed sub-columns for one pair of values.
TEST(CompareTables, ComputedValues) {
    struct Case {
        const char* what;
        Cell a, b;
        // No value here means that the cell must be empty, which is different from a computed 0.
        std::optional<double> difference, share, change;
    };
    // The difference has no sign: 3 to 1 gives 2. The percentages keep theirs. The share 1 / 3 is
    // rounded to 0.3333 and becomes 33.33, the change -2 / 3 becomes -66.67. From -20 to 10.5 the
    // difference is 30.5, the share -52.5 and the change -152.5. A first value of 0 leaves out
    // only the two divisions, while a cell that is no number leaves out all three results.
    const std::vector<Case> cases = {
        {"200 to 250", Cell("200"), Cell("250"), 50, 125, 25},
        {"0 to 5: no percentages", Cell("0"), Cell("5"), 5, std::nullopt, std::nullopt},
        {"10 to text", Cell("10"), Cell("нет"), std::nullopt, std::nullopt, std::nullopt},
        {"empty to 7", Cell(), Cell("7"), std::nullopt, std::nullopt, std::nullopt},
        {"comma is no decimal point", Cell("2,5"), Cell("3"), std::nullopt, std::nullopt, std::nullopt},
        {"rounded to 4 places before x100", Cell("3"), Cell(" 1 "), 2, 33.33, -66.67},
        {"decreasing, exponent and sign", Cell("-2e1"), Cell("+10.5"), 30.5, -52.5, -152.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Tables of one cell, so the pair and its three results are always row 0, columns 0 to 4.
        Table first = make_table({"Сумма"}, {{c.a}});
        Table second = make_table({"Сумма"}, {{c.b}});
        Difference d = compare_tables(first, second);
        ASSERT_EQ(d.values.rows(), 1u);
        ASSERT_EQ(d.values.cols(), 5u);
        EXPECT_EQ(d.values.at(0, 0), c.a);
        EXPECT_EQ(d.values.at(0, 1), c.b);
        auto check = [&](std::size_t col, const std::optional<double>& want) {
            const Cell& got = d.values.at(0, col);
            if (!want) {
                EXPECT_TRUE(got.missing()) << "column " << col << ": " << got.to_text();
            } else {
                // Has to be fatal before number() is read. Inside a lambda it leaves only the
                // lambda, so the remaining sub-columns of the case are still checked.
                ASSERT_TRUE(got.is_number()) << "column " << col;
                EXPECT_DOUBLE_EQ(got.number(), *want) << "column " << col;
            }
        };
        check(2, c.difference);
        check(3, c.share);
        check(4, c.change);
    }
}

// Rows and columns that differ, and cells that agree inside them.
TEST(CompareTables, OnlyDifferingRowsAndColumnsWithEqualCellsEmpty) {
    // The tables cover the ways cells can agree or differ: y against Y counts as a difference, so
    // case matters, while two empty cells in the last row count as equal. Columns А and Г agree
    // everywhere and must disappear from the result.
    Table first = make_table({"А", "Б", "В", "Г"}, {{Cell("1"), Cell("x"), Cell("5"), Cell("z")},
                                                    {Cell("2"), Cell("y"), Cell("6"), Cell("z")},
                                                    {Cell("3"), Cell("x"), Cell(), Cell("z")}});
    Table second = make_table({"А", "Б", "В", "Г"}, {{Cell("1"), Cell("x"), Cell("7"), Cell("z")},
                                                     {Cell("2"), Cell("Y"), Cell("6"), Cell("z")},
                                                     {Cell("3"), Cell("x"), Cell(), Cell("z")}});
    Difference d = compare_tables(first, second);

    // Columns Б and В differ; rows 2 and 3 of the sheet differ, row 4 does not.
    EXPECT_EQ(d.by_columns.column_groups, (std::vector<std::string>{"Б", "Б", "В", "В"}));
    ASSERT_EQ(d.by_columns.rows(), 2u);
    // Labels are sheet rows, with the header as row 1, so the first data row is labelled 2.
    EXPECT_EQ(d.by_columns.labels.levels.at(0), (Column{Cell(2), Cell(3)}));
    // Sheet row 2 differs only in В: its cells under Б are empty.
    EXPECT_EQ(d.by_columns.row(0), (std::vector<Cell>{Cell(), Cell(), Cell("5"), Cell("7")}));
    EXPECT_EQ(d.by_columns.row(1), (std::vector<Cell>{Cell("y"), Cell("Y"), Cell(), Cell()}));

    EXPECT_EQ(d.by_rows.names(), (std::vector<std::string>{"Б", "В"}));
    // Two differing rows, each written once for either table.
    ASSERT_EQ(d.by_rows.rows(), 4u);
    EXPECT_EQ(d.by_rows.row(0), (std::vector<Cell>{Cell(), Cell("5")}));
    EXPECT_EQ(d.by_rows.row(1), (std::vector<Cell>{Cell(), Cell("7")}));
    // Level 1 of the labels names the table; it has to alternate in step with the pairs of rows
    // above.
    EXPECT_EQ(d.by_rows.labels.levels.at(1),
              (Column{Cell(kFirstTable), Cell(kSecondTable), Cell(kFirstTable), Cell(kSecondTable)}));

    // Five sub-columns per differing column; equal cells compute nothing.
    ASSERT_EQ(d.values.cols(), 10u);
    // Column 2 is the difference under Б, where this row agrees, so it stays empty instead of
    // showing 0. Under В the same sub-column is number 5 + 2 = 7, and 5 against 7 gives 2.
    EXPECT_TRUE(d.values.at(0, 2).missing());
    EXPECT_DOUBLE_EQ(d.values.at(0, 7).number(), 2);
}

// Each failure ends the tool with its box and writes nothing.
TEST(FindDiffrence, FailuresShowTheirMessage) {
    // 10 and 11 data rows under five columns.
    auto wide = [](int rows) {
        Rows out = sums_sheet(rows);
        // Two more names bring the three columns to five, and the loop below gives the data rows
        // the same width. The header is not counted in the message, hence 10 and 11 rows.
        out[0].insert(out[0].end(), {Cell("Г"), Cell("Д")});
        for (std::size_t r = 1; r < out.size(); ++r) out[r].insert(out[r].end(), {Cell("1"), Cell("2")});
        return out;
    };
    Rows renamed = sums_sheet(3);
    // Two of the three names change, and one gets an apostrophe to test how names are quoted.
    renamed[0][2] = Cell("Итог");
    renamed[0][1] = Cell("Клас's");
    Rows reordered = sums_sheet(3);
    // Swaps only the header cells, so the set of names stays the same and just their order
    // differs.
    std::swap(reordered[0][1], reordered[0][2]);

    struct Case {
        const char* what;
        Rows a, b;
        std::string sheet_a, sheet_b;
        // A view is enough for the literals below, since they live as long as the program.
        std::string_view message;
    };
    // The names listed are those of the first table that the second lacks, so swapping the
    // arguments changes the list. A name with an apostrophe is put in double quotes, the others in
    // single ones. Names that are merely out of place get their own wording, with the affected
    // columns listed.
    const std::vector<Case> cases = {
        {"sizes", wide(10), wide(11), "Лист1", "Лист1",
         "Не совпадают размеры таблиц, В первой таблице 10-стр. и 5-кол.\nВо второй таблице 11-стр. и 5-кол."},
        {"names", sums_sheet(3), renamed, "Лист1", "Лист1",
         "Названия колонок в сравниваемых таблицах отличаются\nКолонок:{'Класс', 'Сумма'}  нет во второй таблице "
         "!!!\nСделайте названия колонок одинаковыми."},
        {"names with a quote", renamed, sums_sheet(3), "Лист1", "Лист1",
         "Названия колонок в сравниваемых таблицах отличаются\nКолонок:{\"Клас's\", 'Итог'}  нет во второй "
         "таблице !!!\nСделайте названия колонок одинаковыми."},
        {"order only", sums_sheet(3), reordered, "Лист1", "Лист1",
         "Названия колонок в сравниваемых таблицах отличаются\nКолонок:{'Класс', 'Сумма'} на своих местах "
         "(порядок колонок отличается)  нет во второй таблице !!!\nСделайте названия колонок одинаковыми."},
        {"empty sheet name", sums_sheet(3), sums_sheet(3), "", "", message(Failure::NotFoundSheet)},
        {"second sheet missing", sums_sheet(3), sums_sheet(3), "Лист1", "Лист2", message(Failure::NotFoundSheet)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so a result left by one case cannot upset the check for an
        // empty folder in the next.
        TempDir dir;
        DiffRun run;
        run_diff(dir, c.a, c.b, run, c.sheet_a, c.sheet_b);
        ASSERT_EQ(run.sink.messages.size(), 1u);
        EXPECT_EQ(run.sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(run.sink.messages[0].title, kTitle);
        EXPECT_EQ(run.sink.messages[0].text, c.message);
        EXPECT_TRUE(run.outputs.empty());
    }
}

TEST(FindDiffrence, UnreadableFilesAndMissingFolder) {
    TempDir dir;
    test::write_workbook(dir / "good.xlsx", {SheetContent{"Лист1", sums_sheet(2)}});
    // Starts with the signature of a zip file, so a look at the first bytes is not enough to
    // notice the damage.
    test::write_bytes(dir / "bad.xlsx", "PK\x03\x04 not really a zip");
    fs::create_directories(dir / "out");
    const std::string good = path_text(dir / "good.xlsx");
    const std::string bad = path_text(dir / "bad.xlsx");
    const std::string out = path_text(dir / "out");

    struct Case {
        const char* what;
        std::string first, second, folder;
        std::string_view message;
    };
    // A damaged workbook and a missing one share a message, whichever side they are on. In the
    // last row both inputs are the same good file, so the missing folder is the only thing that
    // can fail.
    const std::vector<Case> cases = {
        {"damaged first", bad, good, out, message(Failure::BadWorkbook)},
        {"damaged second", good, bad, out, message(Failure::BadWorkbook)},
        {"no such file", path_text(dir / "нет.xlsx"), good, out, message(Failure::BadWorkbook)},
        {"result folder missing", good, good, path_text(dir / "нет папки"), message(Failure::NotFoundEndFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        find_diffrence("Лист1", "Лист1", c.first, c.second, c.folder, sink);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(sink.messages[0].text, c.message);
        // The cases share this folder, so it has to be empty after every one of them, including
        // the one that was given another folder.
        EXPECT_TRUE(files_in(dir / "out").empty());
    }
}

// The run reports its four steps; a cancel request stops it between two of
// them with nothing written.
TEST(FindDiffrence, ProgressAndCancelBetweenSteps) {
    // The complete run also prepares the ground for the second half, which uses the same a.xlsx
    // and b.xlsx.
    TempDir dir;
    DiffRun done;
    run_diff(dir, sums_sheet(3), sums_sheet(3), done);
    // The number of steps is announced once, and it equals the number of progress lines that
    // follow.
    EXPECT_EQ(done.sink.totals, std::vector<std::size_t>{4});
    EXPECT_EQ(done.sink.progress_lines, (std::vector<std::string>{"Чтение первой таблицы", "Чтение второй таблицы",
                                                                  "Сравнение таблиц", "Запись результата"}));
    // Removes the first run's result; otherwise the last check could not tell whether the
    // cancelled run had written something.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    test::CancellingSink sink(3);
    // The cancellation leaves the tool as an exception and not as a message box. Three progress
    // lines have been seen by then, so the run stops before the fourth step, the writing.
    EXPECT_THROW(find_diffrence("Лист1", "Лист1", path_text(dir / "a.xlsx"), path_text(dir / "b.xlsx"),
                                path_text(dir / "out"), sink),
                 RunCancelled);
    EXPECT_EQ(sink.progress_lines.size(), 3u);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(files_in(dir / "out").empty());
}
