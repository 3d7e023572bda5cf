// The reconciliation of ЕГИССО's reconciliation workbooks: duplicates and hand
// checks person by person, СНИЛС and period-end errors, the sums, the outputs.
#include "egisso/final_checking_egisso.h"

#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/openpyxl_dump.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::final_checking_egisso;

namespace {

// The fields of a reconciliation row that the tests vary; row() fills in the rest with constants.
// The tests use brace lists by position, so the field order matters, and the two defaulted fields
// must stay last.
struct Assignment {
    std::string code;
    Cell from;
    Cell to;
    Cell sum;
    Cell snils;
    Cell basis = Cell();
    std::string measure = "Питание";
};

std::vector<Cell> header() {
    std::vector<Cell> h;
    for (const char* c : reconciliation_columns()) h.emplace_back(c);
    return h;
}

// Places 18 cells by position, so their order must follow reconciliation_columns(). The СНИЛС and
// the basis person's СНИЛС come last, which the workbook test relies on when it removes two
// headings.
std::vector<Cell> row(const Assignment& a) {
    return {Cell("Область"), Cell("01"), Cell("ПИ"), Cell("Поставщик"), Cell("0001"), Cell("ОНМСЗ"), Cell("МСЗ1"),
            Cell("МСЗ"), Cell(a.code), Cell(a.measure), a.from, a.to, Cell(DateTime{2024, 1, 10}), a.sum,
            Cell("in"), Cell("ex"), a.snils, a.basis};
}

// Builds the sheet in memory, with the headings as column names and not as a row. Record 0
// therefore stands for row 2 of a workbook, and reported row numbers are the index plus 2.
Table sheet_of(const std::vector<Assignment>& rows) {
    std::vector<std::string> names;
    for (const char* c : reconciliation_columns()) names.emplace_back(c);
    Table t(names);
    for (const auto& a : rows) t.add_row(row(a));
    return t;
}

std::vector<std::string> texts(const Table& t, const std::string& col) {
    std::vector<std::string> out;
    for (const auto& c : t.col(col)) out.push_back(c.to_text());
    return out;
}

const DateTime kJan{2024, 1, 1}, kFeb{2024, 2, 1}, kDec{2024, 12, 31};

// Follows three people through one sheet. Exact repeats belong in the duplicates and rows that
// differ in the amount in the hand check, each person's group being closed by a blank row.
TEST(CheckSheet, DuplicatesAndHandChecksPersonByPerson) {
    // The same kind of number in three spellings: a numeric cell, one with dashes and one with
    // spaces. Grouping by person has to work on the cleaned digits.
    const Cell a(12345678901.0), b("987-654-321 00"), c("111 222 333 44");
    // The caller owns the error tables and check_sheet adds to them, so they have to be set up
    // with their columns before the call.
    SheetErrors errors = empty_sheet_errors();
    const SheetReport r = check_sheet(sheet_of({
                                          {"L1", Cell(kFeb), Cell(kDec), Cell(100.0), a},  // row 2
                                          {"L1", Cell(kJan), Cell(kDec), Cell(100.0), b},  // row 3
                                          {"L1", Cell(kFeb), Cell(kDec), Cell(100.0), a},  // row 4: twin of 2
                                          {"L1", Cell(kFeb), Cell(kDec), Cell(250.0), a},  // row 5: other amount
                                          {"L1", Cell(kJan), Cell(kDec), Cell(300.0), b},  // row 6: b differs only in amount
                                          {"L2", Cell(kJan), Cell(kDec), Cell(50.0), c},   // row 7
                                      }),
                                      "Выверка", "Лист1", errors);
    // Person a: both twins, then a blank row; b is in neither list.
    EXPECT_EQ(texts(r.duplicates, "№ строки дубликата"), (std::vector<std::string>{"2", "4", ""}));
    // Row 4 is an exact twin of row 2 and is not repeated here, so only 2 and 5 remain for the
    // amounts 100 and 250. Rows 3 and 6 of person b also differ only in amount, but b has no exact
    // twins and stays out of the list.
    EXPECT_EQ(texts(r.hand_check, "№ строки ручная проверка"), (std::vector<std::string>{"2", "5", ""}));
    // Index 1 is sheet row 3, person b, whose dashes and space are gone.
    EXPECT_EQ(texts(r.snils, "СНИЛС")[1], "98765432100");
    EXPECT_EQ(texts(r.snils, "№ строки в исходном файле")[5], "7");
    EXPECT_EQ(errors.snils.rows(), 0u);

    // Sums by measure and period in ascending order, with the total.
    EXPECT_EQ(texts(r.period_sums, "Период назначения С"),
              (std::vector<std::string>{"2024-01-01 00:00:00", "2024-02-01 00:00:00", ""}));
    // January adds 100 + 300 + 50 and February 100 + 100 + 250, so both give 450. The exact twin
    // is still counted in the sums.
    EXPECT_EQ(texts(r.period_sums, "Сумма"), (std::vector<std::string>{"450", "450", "900"}));
    EXPECT_EQ(texts(r.period_sums, "Наименование ЛМСЗ").back(), "Итого");
    // Three people and the total line.
    EXPECT_EQ(r.person_sums.rows(), 4u);
    EXPECT_EQ(texts(r.person_sums, "Сумма").back(), "900");
}

// Each record carries its own mix of faults: a blank or missing period end, a short СНИЛС, an
// amount in words, and different ways of writing the basis person's number.
TEST(CheckSheet, SnilsPeriodEndAndBasis) {
    SheetErrors errors = empty_sheet_errors();
    const SheetReport r = check_sheet(sheet_of({
                                          {"L1", Cell(kJan), Cell(" "), Cell(10.0), Cell(1234567890.0), Cell("{NULL}")},
                                          {"L1", Cell(kJan), Cell(kDec), Cell(10.0), Cell("123456789"), Cell("{01234567890}")},
                                          {"L1", Cell(kJan), Cell(), Cell(10.0), Cell("01234567890"), Cell("{01234567890}")},
                                          {"L1", Cell(kJan), Cell(kDec), Cell("сто"), Cell("01234567890"), Cell("55555555555")},
                                      }),
                                      "Выверка", "Лист1", errors);
    EXPECT_EQ(texts(r.snils, "СНИЛС")[0], "01234567890");  // ten digits get their zero back
    // The braces around the basis number are ignored in the comparison, so "{01234567890}" equals
    // 01234567890 in the third record. "{NULL}" counts as not filled in. The second record differs
    // because its own СНИЛС is nine digits long.
    EXPECT_EQ(texts(r.snils, "Разные СНИЛС"),
              (std::vector<std::string>{"Не заполнен СНИЛС лица основания", "Отличаются СНИЛС", "СНИЛС одинаковые",
                                        "Отличаются СНИЛС"}));
    ASSERT_EQ(errors.snils.rows(), 1u);
    // Only the second record, sheet row 3, is an error; the ten-digit number was completed and
    // raises none.
    EXPECT_EQ(texts(errors.snils, "№ строки с ошибкой"), std::vector<std::string>{"3"});
    EXPECT_EQ(texts(errors.snils, "СНИЛС")[0],
              "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке 9 цифр(ы). В ячейке указано - 123456789");
    // A cell holding just a space and a truly empty cell get different messages, in the order of
    // their rows.
    EXPECT_EQ(texts(errors.period, "Период назначения ПО"),
              (std::vector<std::string>{"Ошибка: ячейка заполнена только пробельными символами",
                                        "Ошибка: Ячейка не заполнена"}));
    EXPECT_EQ(texts(r.snils, "Сумма")[3], "Ошибка: значение сто в колонке Сумма не является числом");
    EXPECT_EQ(texts(r.period_sums, "Сумма").back(), "30");  // a faulty amount counts 0
}

// A period end held as a date stays that date in every list; only a text
// loses its white space.
TEST(CheckSheet, PeriodEndDateStaysADate) {
    const Cell a("12345678901"), b("11122233344");
    SheetErrors errors = empty_sheet_errors();
    // Rows 2 and 3 are exact twins and row 4 differs in amount, so person a fills both lists.
    // Person b supplies the period end that is held as text.
    const SheetReport r = check_sheet(sheet_of({
                                          {"L1", Cell(kJan), Cell(kDec), Cell(100.0), a},          // row 2
                                          {"L1", Cell(kJan), Cell(kDec), Cell(100.0), a},          // row 3: twin of 2
                                          {"L1", Cell(kJan), Cell(kDec), Cell(200.0), a},          // row 4: amount
                                          {"L1", Cell(kJan), Cell(" 31.12. 2024\t"), Cell(5.0), b},  // row 5
                                      }),
                                      "Выверка", "Лист1", errors);
    EXPECT_EQ(errors.period.rows(), 0u);
    // The empty cell stands for the blank row that closes a person's group in both lists.
    const Cell dec(kDec), none;
    // Whole cells are compared, not their texts, so a date turned into a string would fail even if
    // it looked the same.
    EXPECT_EQ(r.duplicates.col("Период назначения ПО"), (Column{dec, dec, none}));
    EXPECT_EQ(r.hand_check.col("Период назначения ПО"), (Column{dec, dec, none}));
    // The text loses its inner space as well as those at its ends, " 31.12. 2024\t" becoming
    // "31.12.2024", and it remains a text.
    EXPECT_EQ(r.snils.col("Период назначения ПО"), (Column{dec, dec, dec, Cell("31.12.2024")}));
}

// Matches only at the very start of a name, so "СНИЛС Выверка " does not pick up "Свод СНИЛС
// Выверка_". The first match is returned, or an empty name if there is none.
std::string with_prefix(const fs::path& dir, const std::string& prefix) {
    for (const auto& e : fs::directory_iterator(dir))
        if (file_name_text(e.path()).rfind(prefix, 0) == 0) return file_name_text(e.path());
    return {};
}

// Runs the whole reconciliation on one workbook with a good, a foreign and an empty sheet, plus a
// damaged workbook in a subfolder. A bad sheet must not stop the good one beside it from being
// reported.
TEST(FinalCheckingFilesEgisso, WorkbooksSheetsAndMessages) {
    test::TempDir dir;
    const fs::path data = dir / "data", out = dir / "out";
    fs::create_directories(data / "sub");
    fs::create_directories(out);
    std::vector<Cell> no_basis = header();
    no_basis.pop_back();
    no_basis.pop_back();  // without "СНИЛС" and "СНИЛС лица основания"
    const Cell a("12345678901");
    // The two equal rows of "Факты" give the duplicates output something to hold; "Пустой" has all
    // its headings but no records.
    test::write_workbook(data / u8path("Выверка.xlsx"),
                         {{"Факты", {header(), row({"L1", Cell(kJan), Cell(kDec), Cell(5.0), a}),
                                     row({"L1", Cell(kJan), Cell(kDec), Cell(5.0), a})}},
                          {"Чужой", {no_basis, {Cell("x")}}},
                          {"Пустой", {header()}}});
    test::write_bytes(data / u8path("sub/Битый.xlsx"), "not a zip");
    test::write_bytes(data / u8path("~$Выверка.xlsx"), "lock");
    const auto before = test::read_bytes(data / u8path("Выверка.xlsx"));

    RecordingSink sink;
    final_checking_files_egisso(path_text(data), path_text(out), sink);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Обработка завершена.");
    EXPECT_EQ(test::read_bytes(data / u8path("Выверка.xlsx")), before);

    for (const char* prefix : {"Дубли Выверка ", "Ручная проверка Выверка ", "СНИЛС Выверка ", "Свод Период С Выверка_",
                               "Свод СНИЛС Выверка_"}) {
        SCOPED_TRACE(prefix);
        const std::string name = with_prefix(out, prefix);
        // Checked first, because with an empty name the reader would be given the folder itself.
        ASSERT_FALSE(name.empty());
        // The rejected sheets leave no trace in these five outputs; they appear only among the
        // critical errors.
        EXPECT_EQ(xlsx::Reader(out / u8path(name)).sheet_names(), std::vector<std::string>{"Факты"});
    }
    // Every output opens in a second program without complaint.
    if (test::have_openpyxl()) {
        std::vector<fs::path> outputs;  // listed first: the dump leaves files of its own beside them
        for (const auto& e : fs::directory_iterator(out)) outputs.push_back(e.path());
        for (const auto& file : outputs) {
            SCOPED_TRACE(file_name_text(file));
            const auto book = test::openpyxl_dump(file);
            EXPECT_TRUE(book.ok) << book.error;
        }
    }
    const xlsx::Reader dups(out / u8path(with_prefix(out, "Дубли Выверка ")));
    EXPECT_EQ(dups.read_table("Факты").rows(), 2u);  // the two twins; the blank row after them is trailing
    // Period dates must survive the writing as real date cells, which only Typed mode can show.
    EXPECT_TRUE(dups.read_table("Факты", xlsx::CellMode::Typed).col("Период назначения С")[0].is_date());

    const xlsx::Reader critical(out / u8path(with_prefix(out, "Критические ошибки ")));
    EXPECT_EQ(critical.sheet_names(), (std::vector<std::string>{"Ошибки в структуре", "Период ПО", "СНИЛС"}));
    const Table structure = critical.read_table("Ошибки в структуре");
    // One entry each for the foreign sheet, the empty sheet and the damaged workbook.
    ASSERT_EQ(structure.rows(), 3u);
    EXPECT_EQ(texts(structure, "Описание ошибки"),
              (std::vector<std::string>{"В файле на листе Чужой не найдены указанные обязательные колонки. ДАННЫЕ "
                                        "ФАЙЛА НЕ ОБРАБОТАНЫ !!! ",
                                        "Лист пустой.", "Не удалось обработать файл. Возможно файл поврежден"}));
    // The foreign sheet is named in the description, the empty one in the file name column, so the
    // two entries for "Выверка" read differently.
    EXPECT_EQ(texts(structure, "Название файла"),
              (std::vector<std::string>{"Выверка", "Выверка Лист Пустой", "Битый"}));
    // Missing columns are joined with a semicolon in heading order; these are the two removed from
    // no_basis.
    EXPECT_EQ(texts(structure, "Значение ошибки")[0], "СНИЛС;СНИЛС лица основания");
    // The sheet is present even though no СНИЛС was faulty.
    EXPECT_EQ(critical.read_table("СНИЛС").rows(), 0u);

    // Uses the same result folder again, so the lookups by prefix above have to come before it;
    // files added by this run could match them too.
    RecordingSink none;
    final_checking_files_egisso(path_text(data / "sub"), path_text(out), none);  // only a damaged workbook
    EXPECT_EQ(none.messages.back().text, "Обработка завершена.");
    test::TempDir empty;
    RecordingSink no_files;
    final_checking_files_egisso(path_text(empty.path()), path_text(out), no_files);
    EXPECT_EQ(no_files.messages.back().text, "В исходной папке отсутствуют файлы Excel (с расширением xlsx, xlsm)");
    RecordingSink bad_out;
    // The source folder is good here, so the missing result folder alone must cause the message.
    final_checking_files_egisso(path_text(data), path_text(dir / "нет такой"), bad_out);
    EXPECT_EQ(bad_out.messages.back().text,
              "Слишком длинный путь. Выберите в качестве конечной папку в корне диска или на рабочем столе");
}

}  // namespace
