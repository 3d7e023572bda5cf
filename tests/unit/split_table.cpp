/*
 * Checks the splitting of one workbook table into parts by the values of a chosen column, either
 * as sheets of one workbook or as separate workbooks. Tests build an input in a temporary folder,
 * run the split, then judge it from outside: the messages in the recording sink, the names in the
 * result folder and the cells read back from the written files. The fixture keeps its input,
 * result folder and sink across runs, so a test that runs twice must allow for files left by the
 * first run. Naming rules are also tested directly, without workbooks.
 */
#include "tables/split_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/openpyxl_dump.h"
#include "support/support_functions_write.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::split_table;
using veltara::test::SheetContent;
using veltara::test::TempDir;

namespace {

using Rows = std::vector<std::vector<Cell>>;

// A list of pupils whose second column (Пол) holds the given values.
Rows pupils(const std::vector<Cell>& values) {
    // The split column is the second one, which is why the tests pass 2 to a split that counts
    // columns from 1. Pupils are numbered by position, so "Ученик 3" in an expectation means
    // values[2] and shows which input row landed in a part.
    Rows rows{{"ФИО", "Пол", "Класс"}};
    for (std::size_t i = 0; i < values.size(); ++i)
        rows.push_back({Cell("Ученик " + std::to_string(i + 1)), values[i], Cell("5А")});
    return rows;
}

// A set, because directory iteration has no specified order. Subfolders are listed as well as
// files, which matters when a test compares a whole folder.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(file_name_text(e.path()));
    return out;
}

// Column `col` of a written sheet, header included, as text ("" for empty).
std::vector<std::string> column_of(const fs::path& file, const std::string& sheet, std::size_t col) {
    // The file is opened afresh on each call, so the result reflects what is on disk. The header
    // is taken from the table's column name, since row 0 of the table is the first data row.
    xlsx::Reader reader(file);
    Table t = reader.read_table(sheet);
    std::vector<std::string> out{t.name(col)};
    for (std::size_t r = 0; r < t.rows(); ++r) out.push_back(t.at(r, col).to_text());
    return out;
}

// One input workbook, one result folder and one sink shared by the runs of a test. Both paths are
// plain members, so a test may point `out` elsewhere before it runs the split.
struct Fixture {
    TempDir dir;
    fs::path input;
    fs::path out;
    RecordingSink sink;

    explicit Fixture(const Rows& rows) {
        input = dir / "Список.xlsx";
        out = dir / "Результат";
        // The second sheet has a single column and values of its own; the expected parts contain
        // nothing from it, so a split that read beyond the first sheet would show up.
        test::write_workbook(input, {SheetContent{"Данные", rows}, SheetContent{"Другой", {{"x"}, {"y"}}}});
        // The result folder has to exist before a run: a missing one is a failure with its own
        // message, as FailuresShowTheirMessage checks.
        fs::create_directories(out);
    }
    void run(std::int64_t column, SplitVariant variant) {
        // Lets only_message() judge the latest run alone. Progress totals and lines are not
        // cleared here and would add up over several runs.
        sink.messages.clear();
        split_table::split_table(path_text(input), column, variant, path_text(out), sink);
    }
    std::string only_message() const {
        // With no message or several, the count is returned in place of a text, for example "<2
        // messages>", so a comparison fails readably and no missing element is accessed.
        if (sink.messages.size() != 1) return "<" + std::to_string(sink.messages.size()) + " messages>";
        return sink.messages[0].text;
    }
    // The one workbook of variant А.
    fs::path single_output() const {
        // The file name carries the time of the run and can't be known beforehand, so the file is
        // found by listing the folder. An empty path means there were no files or more than one;
        // callers must check for it or clear the folder first.
        auto names = names_in(out);
        if (names.size() != 1) return {};
        return out / u8path(*names.begin());
    }
};

// Yields "Группа 0" to "Группа n-1", each value different, so the number of parts equals n.
std::vector<Cell> distinct_values(int n) {
    std::vector<Cell> v;
    for (int i = 0; i < n; ++i) v.emplace_back("Группа " + std::to_string(i));
    return v;
}

}  // namespace

// Groups in order of first occurrence, empty cells and a single blank cleaned,
// the cleaned value written in the split column.
TEST(SplitTable, PartsAndCleaningInBothVariants) {
    // The empty third value and the single blank in the fifth both become the not-filled text and
    // share one part. The two blanks in the sixth are kept as a value of their own, and their part
    // is named "__".
    Fixture f(pupils({Cell("А"), Cell("Б"), Cell(), Cell("А"), Cell(" "), Cell("  ")}));

    f.run(2, SplitVariant::OneWorkbook);
    EXPECT_EQ(f.only_message(), kSuccessMessage);
    EXPECT_EQ(f.sink.messages.at(0).kind, MessageKind::Info);
    const fs::path book = f.single_output();
    ASSERT_FALSE(book.empty());
    const std::string name = file_name_text(book);
    EXPECT_EQ(name.rfind("Вариант А один файл ", 0), 0u) << name;
    // The sizes are in bytes, but the digits and underscores of the time take one byte each, so
    // any time in this pattern gives the same length.
    EXPECT_EQ(name.size(), std::string("Вариант А один файл 12_34_56.xlsx").size()) << name;
    xlsx::Reader reader(book);
    // The parts come first in order of occurrence and the starting sheet "Sheet" stays last, left
    // without any columns as checked below.
    EXPECT_EQ(reader.sheet_names(), (std::vector<std::string>{"А", "Б", "Не_заполнено", "__", "Sheet"}));
    EXPECT_EQ(column_of(book, "А", 0), (std::vector<std::string>{"ФИО", "Ученик 1", "Ученик 4"}));
    EXPECT_EQ(column_of(book, "Не_заполнено", 0), (std::vector<std::string>{"ФИО", "Ученик 3", "Ученик 5"}));
    EXPECT_EQ(column_of(book, "Не_заполнено", 1), (std::vector<std::string>{"Пол", kNotFilled, kNotFilled}));
    EXPECT_EQ(column_of(book, "__", 1), (std::vector<std::string>{"Пол", "  "}));
    EXPECT_EQ(column_of(book, "Б", 2), (std::vector<std::string>{"Класс", "5А"}));
    EXPECT_TRUE(reader.read_table("Sheet").names().empty());

    // Without this the workbook of the first variant would still be listed and the exact
    // comparison of file names would fail.
    fs::remove(book);
    f.run(2, SplitVariant::SeparateFiles);
    EXPECT_EQ(f.only_message(), kSuccessMessage);
    EXPECT_EQ(names_in(f.out), (std::set<std::string>{"А.xlsx", "Б.xlsx", "Не_заполнено.xlsx", "__.xlsx"}));
    // In a separate file the part's name goes into the file name, while its one sheet is called
    // "Sheet" whatever the value was.
    EXPECT_EQ(xlsx::Reader(f.out / "А.xlsx").sheet_names(), (std::vector<std::string>{"Sheet"}));
    EXPECT_EQ(column_of(f.out / "А.xlsx", "Sheet", 0), (std::vector<std::string>{"ФИО", "Ученик 1", "Ученик 4"}));
    EXPECT_EQ(column_of(f.out / "Не_заполнено.xlsx", "Sheet", 1),
              (std::vector<std::string>{"Пол", kNotFilled, kNotFilled}));
}

// Widths are the longest text plus 2, and nothing is styled (no orange for
// "Итого" either), as a second program sees the file.
TEST(SplitTable, PlainSheetsWithFittedWidths) {
    if (!test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // Two rows with different values make two parts, so each sheet's widths can be checked against
    // its own texts: the long name must widen the first column of "м" but not that of "ж".
    Fixture f({{"ФИО", "Пол"}, {"Итого по школе", "м"}, {"Ян", "ж"}});
    f.run(2, SplitVariant::OneWorkbook);
    ASSERT_EQ(f.only_message(), kSuccessMessage);
    auto book = test::openpyxl_dump(f.single_output());
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheets, (std::vector<std::string>{"м", "ж", "Sheet"}));
    // Widths count characters, not bytes: 14 + 2 = 16, whereas the same text takes 26 bytes in
    // UTF-8.
    EXPECT_DOUBLE_EQ(book.width("м", 1), 16);  // "Итого по школе" has 14 characters
    EXPECT_DOUBLE_EQ(book.width("м", 2), 5);   // "Пол"
    EXPECT_DOUBLE_EQ(book.width("ж", 1), 5);   // "ФИО"
    // Rows and columns count from 1 here and row 1 is the header, so this is the first data row.
    // The pointer is checked before use because the cell may be absent from the dump.
    const auto* total = book.cell("м", 2, 1);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->value, "Итого по школе");
    EXPECT_EQ(total->fill_type, "");
}

TEST(SplitTable, SheetAndFileNames) {
    // The three lists run in parallel: entry i of `sheets` and of `files` is the name expected for
    // values[i], given that the earlier values of the case have already taken theirs.
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> sheets;  // variant А, "Sheet" taken from the start
        std::vector<std::string> files;   // variant Б, without ".xlsx"
    };
    // Longer than the 20 characters a sheet name is cut to, so the sheet gets
    // "Очень_длинное_назван" while the file name keeps the full length.
    const std::string thirty = "Очень длинное название группы!";  // 30 characters
    // A name already taken, ignoring letter case, gets the value's zero-based index as a suffix.
    // In "А_2", "А", "а" the third value clashes with "А", its "а_2" clashes with "А_2", and it
    // ends as "а_2_1". Device names get a leading underscore only as files, and only on an exact
    // stem: "LPT9.txt" does, "COM10" does not. The string with a NUL inside is built with its
    // length of 8, since it would otherwise end at "nul".
    const std::vector<Case> cases = {
        {{"Класс 5А", "класс 5А"}, {"Класс_5А", "класс_5А_1"}, {"Класс_5А", "класс_5А_1"}},
        {{thirty}, {"Очень_длинное_назван"}, {"Очень_длинное_название_группы!"}},
        {{"[2024]"}, {"_2024_"}, {"[2024]"}},
        // A name with its suffix already taken still gets one of its own.
        {{"А_2", "А", "а"}, {"А_2", "А", "а_2_1"}, {"А_2", "А", "а_2_1"}},
        // The starting sheet keeps its name.
        {{"Sheet", "sheet"}, {"Sheet_0", "sheet_1"}, {"Sheet", "sheet_1"}},
        // Nothing can leave the result folder or make an invalid name.
        {{".", "..", "../../etc/passwd", "C:\\Windows\\x", "a\tb\nc\rd\be", std::string("nul\0byte", 8)},
         {".", "..", ".._.._etc_passwd", "C__Windows_x", "a_b_c_d_e", "nul_byte"},
         {"_", "__", ".._.._etc_passwd", "C__Windows_x", "a_b_c_d_e", "nul_byte"}},
        {{"CON", "nul", "Com1", "LPT9.txt", "CONSOLE", "COM10", ""},
         {"CON", "nul", "Com1", "LPT9.txt", "CONSOLE", "COM10", "_6"},
         {"_CON", "_nul", "_Com1", "_LPT9.txt", "CONSOLE", "COM10", "_6"}},
        {{"a<b>c|d?e*f\"g:h/i'j+(k)"}, {"a_b_c_d_e_f_g_h_i_j_"}, {"a_b_c_d_e_f_g_h_i_j__k_"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.front());
        // Fresh registers for each case, so no case depends on names taken by another. Sheets and
        // files are kept apart because the same value may clash in one and not in the other.
        text::UniqueNames sheets, files;
        // Takes the name of the starting sheet before any value, which is why the value "Sheet" at
        // index 0 becomes "Sheet_0" as a sheet but stays "Sheet" as a file.
        sheets.add("Sheet");
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(support_functions::big_dct_sheet_name(c.values[i], i, sheets), c.sheets[i]) << "value " << i;
            EXPECT_EQ(file_name(c.values[i], i, files), c.files[i]) << "value " << i;
        }
    }
}

// Hostile values end to end: every part is a file directly in the result
// folder and nothing is written beside it; a control character in a cell
// survives the round trip.
TEST(SplitTable, HostileValuesStayInsideTheResultFolder) {
    // ".." occurs twice, so the seven rows make six parts.
    Fixture f(pupils({Cell(".."), Cell("../вне"), Cell("CON"), Cell("a\x01z"), Cell("x/y"), Cell(".."), Cell("sheet")}));
    // Taken before the run, so the later comparison would reveal a file written to the parent
    // folder, where "../вне" would lead if used as a path.
    const auto beside = names_in(f.dir.path());
    f.run(2, SplitVariant::SeparateFiles);
    EXPECT_EQ(f.only_message(), kSuccessMessage);
    EXPECT_EQ(names_in(f.out),
              (std::set<std::string>{"__.xlsx", ".._вне.xlsx", "_CON.xlsx", "a_z.xlsx", "x_y.xlsx", "sheet.xlsx"}));
    EXPECT_EQ(names_in(f.dir.path()), beside);
    EXPECT_EQ(column_of(f.out / "__.xlsx", "Sheet", 0), (std::vector<std::string>{"ФИО", "Ученик 1", "Ученик 6"}));
    // Only the file name has the control character replaced; the cell keeps the original value.
    EXPECT_EQ(column_of(f.out / "a_z.xlsx", "Sheet", 1), (std::vector<std::string>{"Пол", "a\x01z"}));

    // single_output() returns an empty path unless the folder holds exactly one file, so the
    // separate files have to go first.
    for (const auto& n : names_in(f.out)) fs::remove(f.out / u8path(n));
    f.run(2, SplitVariant::OneWorkbook);
    EXPECT_EQ(f.only_message(), kSuccessMessage);
    // "sheet" clashes with the starting sheet and gets suffix 5, its position among the distinct
    // values; its row index is 6, because the second ".." opened no new part.
    EXPECT_EQ(xlsx::Reader(f.single_output()).sheet_names(),
              (std::vector<std::string>{"..", ".._вне", "CON", "a_z", "x_y", "sheet_5", "Sheet"}));
}

TEST(SplitTable, SheetLimitOfVariantA) {
    // The last accepted count and the first refused one. With 252 values the workbook has 253
    // sheets, the extra one being the starting sheet.
    for (int n : {252, 253}) {
        SCOPED_TRACE(n);
        Fixture f(pupils(distinct_values(n)));
        f.run(2, SplitVariant::OneWorkbook);
        if (n == 252) {
            EXPECT_EQ(f.only_message(), kSuccessMessage);
            auto sheets = xlsx::Reader(f.single_output()).sheet_names();
            ASSERT_EQ(sheets.size(), 253u);
            EXPECT_EQ(sheets.front(), "Группа_0");
            EXPECT_EQ(sheets.back(), "Sheet");
        } else {
            EXPECT_EQ(f.only_message(), message(Failure::ExceedingQuantity));
            EXPECT_EQ(f.sink.messages.at(0).kind, MessageKind::Error);
            // The refusal leaves no partly filled workbook behind.
            EXPECT_TRUE(names_in(f.out).empty());
            // Variant Б has no such limit.
            f.run(2, SplitVariant::SeparateFiles);
            EXPECT_EQ(f.only_message(), kSuccessMessage);
            EXPECT_EQ(names_in(f.out).size(), 253u);
        }
    }
}

// A second run into the same folder replaces the files of the first.
TEST(SplitTable, VariantBReplacesFilesOfAnEarlierRun) {
    Fixture f(pupils({Cell("м"), Cell("ж")}));
    f.run(2, SplitVariant::SeparateFiles);
    // Now two rows hold "м", so the old "м.xlsx" with one pupil can be told from the new one with
    // two.
    test::write_workbook(f.input, {SheetContent{"Данные", pupils({Cell("м"), Cell("м"), Cell("ж")})}});
    f.run(2, SplitVariant::SeparateFiles);
    EXPECT_EQ(f.only_message(), kSuccessMessage);
    EXPECT_EQ(names_in(f.out), (std::set<std::string>{"м.xlsx", "ж.xlsx"}));
    EXPECT_EQ(column_of(f.out / "м.xlsx", "Sheet", 0), (std::vector<std::string>{"ФИО", "Ученик 1", "Ученик 2"}));
}

// Splitting into the input's own folder: a part named like the input (in
// any letter case) takes another name, and the input stays as it was.
TEST(SplitTable, APartNamedLikeTheInputNeverReplacesIt) {
    Fixture f(pupils({Cell("Список"), Cell("ж"), Cell("Список")}));
    const std::string before = test::read_bytes(f.input);
    // Redirects the results into the folder that holds the input. The fixture's own result folder
    // stays there, empty, and is counted below.
    f.out = f.dir.path();
    f.run(2, SplitVariant::SeparateFiles);
    EXPECT_EQ(f.only_message(), kSuccessMessage);
    EXPECT_EQ(test::read_bytes(f.input), before);
    const auto names = names_in(f.out);
    EXPECT_EQ(names.size(), 4u);  // the input, the result folder of the fixture and the two parts
    EXPECT_TRUE(names.count("ж.xlsx"));
    // The replacement name isn't fixed by the test: it accepts any other name starting with the
    // input's stem, ignoring case, and requires exactly one such file with the rows of pupils 1
    // and 3.
    std::size_t parts_named_like_input = 0;
    for (const auto& n : names)
        if (n != "Список.xlsx" && text::fold_case(n).rfind(text::fold_case("список"), 0) == 0) {
            ++parts_named_like_input;
            EXPECT_EQ(column_of(f.out / u8path(n), "Sheet", 0),
                      (std::vector<std::string>{"ФИО", "Ученик 1", "Ученик 3"}));
        }
    EXPECT_EQ(parts_named_like_input, 1u);
}

// The error cases write to no file, so one empty `out` folder serves them all and is checked after
// each run.
TEST(SplitTable, FailuresShowTheirMessage) {
    TempDir dir;
    const fs::path good = dir / "good.xlsx";
    test::write_workbook(good, {SheetContent{"Лист", pupils({Cell("м")})}});
    test::write_bytes(dir / "bad.xlsx", "this is no workbook");
    fs::create_directories(dir / "out");
    const std::string out = path_text(dir / "out");

    struct Case {
        const char* what;
        std::string file;
        std::int64_t column;
        std::string folder;
        std::string_view message;
    };
    // The first case has a wrong column, file and folder at once, and its message shows that the
    // column number is checked first. The good table has 3 columns, so 4 is the first one beyond
    // it. The value 1 << 40 has 32 zero low bits; cut to 32 bits it would turn into 0 and give the
    // other message.
    const std::vector<Case> cases = {
        {"column 0 without a file", "", 0, "", message(Failure::NotCorrectNumber)},
        {"column -1", path_text(good), -1, out, message(Failure::NotCorrectNumber)},
        {"column beyond the table", path_text(good), 4, out, message(Failure::NotFoundColumn)},
        {"huge column", path_text(good), 1LL << 40, out, message(Failure::NotFoundColumn)},
        {"damaged workbook", path_text(dir / "bad.xlsx"), 1, out, message(Failure::BadWorkbook)},
        {"missing workbook", path_text(dir / "нет.xlsx"), 1, out, message(Failure::NotFoundPath)},
        {"missing result folder", path_text(good), 1, path_text(dir / "нет"), message(Failure::NotFoundPath)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (SplitVariant variant : {SplitVariant::OneWorkbook, SplitVariant::SeparateFiles}) {
            RecordingSink sink;
            split_table::split_table(c.file, c.column, variant, c.folder, sink);
            // Stops here on a wrong count, because the checks below read element 0.
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].kind, MessageKind::Error);
            EXPECT_EQ(sink.messages[0].title, kTitle);
            EXPECT_EQ(sink.messages[0].text, c.message);
            EXPECT_TRUE(names_in(dir / "out").empty());
        }
    }
}

// A result file that cannot be replaced: the close-files message, logged;
// the files saved before it stay.
TEST(SplitTable, RefusedWriteIsReportedAndLogged) {
    Fixture f(pupils({Cell("м"), Cell("ж")}));
    // A folder can't be replaced by a file of the same name, so this write fails. "м" comes first
    // in the input and is saved before the failure.
    fs::create_directories(f.out / "ж.xlsx");  // a folder where the second file goes
    const fs::path log = f.dir / "error.log";
    error_log::init(log);
    f.run(2, SplitVariant::SeparateFiles);
    // The log is closed before it is read below.
    error_log::shutdown();
    EXPECT_EQ(f.only_message(), message(Failure::FileNotWritten));
    EXPECT_EQ(f.sink.messages.at(0).kind, MessageKind::Error);
    EXPECT_TRUE(fs::is_regular_file(f.out / "м.xlsx"));
    EXPECT_NE(test::read_bytes(log).find("AN ERROR HAS OCCURRED"), std::string::npos);
}

// Every part is a progress step; a cancel request stops the split between two
// parts: the files of variant Б saved until then stay whole, variant А writes
// nothing.
TEST(SplitTable, ProgressAndCancelBetweenParts) {
    const Rows rows = {{"ФИО", "Класс"}, {"Ан", "5А"}, {"Ян", "6Б"}, {"Ия", "7В"}};
    {
        Fixture f(rows);
        f.run(2, SplitVariant::SeparateFiles);
        // One total is announced, 3 for the three distinct classes, and each progress line is the
        // value of its part.
        EXPECT_EQ(f.sink.totals, std::vector<std::size_t>{3});
        EXPECT_EQ(f.sink.progress_lines, (std::vector<std::string>{"5А", "6Б", "7В"}));
        EXPECT_EQ(f.sink.finished_outputs().size(), 3u);
    }
    for (SplitVariant variant : {SplitVariant::OneWorkbook, SplitVariant::SeparateFiles}) {
        SCOPED_TRACE(static_cast<int>(variant));
        Fixture f(rows);
        test::CancellingSink sink(2);
        // Cancelling leaves the function as an exception and isn't reported as an error, hence the
        // check for an empty message list.
        EXPECT_THROW(split_table::split_table(path_text(f.input), 2, variant, path_text(f.out), sink), RunCancelled);
        EXPECT_TRUE(sink.messages.empty());
        const auto files = names_in(f.out);
        if (variant == SplitVariant::OneWorkbook) {
            EXPECT_TRUE(files.empty());
        } else {
            // With a sink set to 2, just the first part is complete: the second is not started as
            // a file, and the finished one is both listed by the sink and readable.
            EXPECT_EQ(files, (decltype(files){"5А.xlsx"}));
            EXPECT_EQ(sink.finished_outputs(), std::vector<std::string>{path_text(f.out / u8path("5А.xlsx"))});
            EXPECT_EQ(column_of(f.out / u8path("5А.xlsx"), "Sheet", 0), (std::vector<std::string>{"ФИО", "Ан"}));
        }
    }
}
