// The personal-data check: every rule with its texts, passport age, and the
// workbook of faulty pupils and faulty columns.
#include "support/support_functions_pers_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/folders.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/test_support.h"

using namespace veltara;
using namespace veltara::support_functions;

namespace {

using Values = std::map<std::string, Cell>;

// A pupil whose data pass every check; `changes` replace values (a missing
// Cell for an empty date cell).
Values good_pupil(Values changes = {}) {
    // Age 14 is chosen because the passport fields are then required, so one changed value is
    // enough to trigger a passport rule. The other values must stay acceptable, or the "no fault"
    // case and the row counts of the workbook test fail.
    Values v = {
        {"Файл", Cell("5А")},
        {"Класс_буква", Cell("5 А")},
        {"ФИО", Cell("Иванов Иван Иванович")},
        {"Статус_Пол", Cell("М")},
        {"СНИЛС", Cell("123-456-789 01")},
        {"Дата_рождения", Cell("01.02.2012")},
        {"Серия_свидетельство_о_рождении", Cell("I-МЮ")},
        {"Номер_свидетельство_о_рождении", Cell("420343")},
        {"Дата_выдачи_свидетельства", Cell("10.02.2012")},
        {"Кем_выдано_свидетельство", Cell("ЗАГС")},
        {"Серия_паспорта", Cell("0343")},
        {"Номер_паспорта", Cell("123456")},
        {"Код_подразделения", Cell("500-001")},
        {"Кем_выдан", Cell("МВД")},
        {"Дата_выдачи_паспорта", Cell("05.02.2026")},
        {"Адрес_регистрации", Cell("г. Заречный")},
        {"Фактический_адрес", Cell("г. Заречный")},
        {"Текущий_возраст", Cell(14)},
        {"Фамилия", Cell("Иванов")},
        {"Имя", Cell("Иван")},
        {"Отчество", Cell("Иванович")},
    };
    // A key spelled wrongly is not reported here: it adds a new entry and leaves the good value in
    // place, so the case would then test an unchanged pupil.
    for (auto& [k, c] : changes) v[k] = c;
    return v;
}

// Needs at least one pupil, as at(0) throws on an empty list. The first pupil sets the columns; a
// later one lacking a column throws too, while an extra key of a later one is dropped.
Table register_of(const std::vector<Values>& pupils) {
    std::vector<std::string> names;
    // The map yields its keys sorted, so the register's columns are not in the order of the
    // checks: "Имя" comes before "СНИЛС" here, but the workbook below must list "СНИЛС" first.
    for (const auto& [k, c] : pupils.at(0)) names.push_back(k);
    Table t(names);
    for (const auto& p : pupils) {
        std::vector<Cell> row;
        for (const auto& n : names) row.push_back(p.at(n));
        t.add_row(std::move(row));
    }
    return t;
}

// The text that marks an unfilled field in the register. The checks have to treat it as empty, not
// as a value; empty dates are given as a missing Cell instead.
const Cell kNoStatusCell("Нет статуса");

}  // namespace

TEST(PersData, EveryRuleAndItsText) {
    // column is the one column examined after the check, and result its whole text there: an
    // error, the accepted value, or nothing where an empty field is allowed.
    struct Case {
        const char* what;
        Values changes;
        std::string column;
        std::string result;
    };
    // Shared start of the three name errors; the refused value is appended, so the expected text
    // also proves that the cell is quoted unchanged.
    const std::string name_text =
        "Ошибка: ФИО должно начинаться с большой буквы и содержать только буквы кириллицы и дефис. В ячейке указано - ";
    // An accepted insurance number is rewritten to its digits, but a refused one is quoted as
    // typed: "123-456-789 0" has 3+3+3+1 = 10 digits, not 11. For passport fields white space is
    // itself the fault, so "42 0343" fails despite six digits, and the message spells the space
    // out as words. The limit lies between 13 and 14: below it an empty passport field becomes
    // empty text and a filled one is kept unchecked, even "12 3". An age that is no number falls
    // on the same side.
    const Case cases[] = {
        {"sex", {{"Статус_Пол", Cell("м")}}, "Статус_Пол", "Ошибка: Допустимые значения М и Ж. В ячейке указано м"},
        {"insurance number made its digits", {}, "СНИЛС", "12345678901"},
        {"insurance number empty", {{"СНИЛС", kNoStatusCell}}, "СНИЛС", "Ошибка СНИЛС не заполнен!"},
        {"insurance number of 10 digits",
         {{"СНИЛС", Cell("123-456-789 0")}},
         "СНИЛС",
         "Ошибка: В СНИЛС должно быть 11 цифр а в ячейке 10 цифр(ы). В ячейке указано - 123-456-789 0"},
        {"birth date of another form", {{"Дата_рождения", Cell("2012-02-01")}}, "Дата_рождения",
         "Ошибка: В ячейке указано - 2012-02-01"},
        {"certificate series empty", {{"Серия_свидетельство_о_рождении", kNoStatusCell}},
         "Серия_свидетельство_о_рождении", "Ошибка: не заполнено"},
        {"certificate number empty", {{"Номер_свидетельство_о_рождении", kNoStatusCell}},
         "Номер_свидетельство_о_рождении", "Ошибка номер паспорта(свидетельства) не заполнен!"},
        {"certificate date empty", {{"Дата_выдачи_свидетельства", Cell()}}, "Дата_выдачи_свидетельства",
         "Ошибка: В ячейке указано - NaT"},
        {"passport number with a space",
         {{"Номер_паспорта", Cell("42 0343")}},
         "Номер_паспорта",
         "Ошибка: Номер паспорта(свидетельства) должен состоять из 6 цифр без пробелов, например 420343. В ячейке "
         "указано - 42Пробельный символ0343"},
        {"passport series with a no-break space",
         {{"Серия_паспорта", Cell("03\xC2\xA0" "43")}},
         "Серия_паспорта",
         "Ошибка: Серия паспорта должна состоять из 4 цифр без пробелов, например 0343. В ячейке указано - "
         "03Пробельный символ43"},
        {"14 without passport series", {{"Серия_паспорта", kNoStatusCell}}, "Серия_паспорта",
         "Ошибка Серия паспорта не заполнена!"},
        {"14 without passport date", {{"Дата_выдачи_паспорта", Cell()}}, "Дата_выдачи_паспорта",
         "Ошибка: В ячейке указано - NaT"},
        {"13 without passport", {{"Текущий_возраст", Cell(13)}, {"Серия_паспорта", kNoStatusCell}},
         "Серия_паспорта", ""},
        {"13 without passport date", {{"Текущий_возраст", Cell(13)}, {"Дата_выдачи_паспорта", Cell()}},
         "Дата_выдачи_паспорта", ""},
        {"13 with a passport keeps it", {{"Текущий_возраст", Cell(13)}, {"Номер_паспорта", Cell("12 3")}},
         "Номер_паспорта", "12 3"},
        {"age that cannot be had counts as 0",
         {{"Текущий_возраст", Cell("Ошибочное значение!!!")}, {"Кем_выдан", kNoStatusCell}},
         "Кем_выдан", ""},
        {"address empty", {{"Фактический_адрес", kNoStatusCell}}, "Фактический_адрес", "Ошибка: не заполнено"},
        {"double surname", {{"Фамилия", Cell("Петрова-Водкина")}}, "Фамилия", "Петрова-Водкина"},
        {"surname with Ё", {{"Фамилия", Cell("Ёлкин")}}, "Фамилия", "Ёлкин"},
        {"surname in lower case", {{"Фамилия", Cell("иванов")}}, "Фамилия", name_text + "иванов"},
        {"one-letter first name", {{"Имя", Cell("И")}}, "Имя", name_text + "И"},
        {"Latin letters", {{"Имя", Cell("Ivan")}}, "Имя", name_text + "Ivan"},
        {"no patronymic", {{"Отчество", Cell("Не найдено отчество")}}, "Отчество", name_text + "Не найдено отчество"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The register holds a single pupil, so row 0 below is the changed one.
        Table checks = pers_data_check_table(register_of({good_pupil(c.changes)}));
        // The three extra columns identify the pupil: "Файл", "Класс_буква" and "ФИО", as the
        // workbook test spells out.
        EXPECT_EQ(checks.names().size(), 3u + pers_data_columns().size());
        EXPECT_EQ(checks.col(c.column)[0].to_text(), c.result);
    }
}

TEST(PersData, WorkbookOfFaultyPupilsAndColumns) {
    // The cases share this folder and write the same file name, so each call has to replace the
    // workbook of the case before it.
    test::TempDir dir;
    struct Case {
        const char* what;
        std::vector<Values> pupils;
        std::vector<std::string> sheets;
        std::vector<std::string> columns;  // of "Общий список ошибок"
        // Counts faulty pupils, not faults, and pupils without a fault are left out.
        std::size_t rows;
    };
    // "Ж " with a trailing space is refused, so the sex is compared exactly. In the last case the
    // pupil with the bad first name comes first, yet "СНИЛС" leads both the sheets and the
    // columns: their order follows the checks, not the pupils.
    const Case cases[] = {
        {"no fault", {good_pupil(), good_pupil()}, {"Общий список ошибок"}, {}, 0},
        {"only the sex",
         {good_pupil(), good_pupil({{"Статус_Пол", kNoStatusCell}}), good_pupil({{"Статус_Пол", Cell("Ж ")}})},
         {"Общий список ошибок", "Статус_Пол"},
         {"Файл", "Класс_буква", "ФИО", "Статус_Пол"},
         2},
        {"two columns, in the order of the checks",
         {good_pupil({{"Имя", Cell("и")}}), good_pupil({{"СНИЛС", kNoStatusCell}}), good_pupil()},
         {"Общий список ошибок", "СНИЛС", "Имя"},
         {"Файл", "Класс_буква", "ФИО", "СНИЛС", "Имя"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The time part of the name is the text passed as the last argument, so the path can be
        // known in advance.
        const auto file = dir / "Ошибки в персональных данных от 10_00_00.xlsx";
        check_error_in_pers_data(register_of(c.pupils), dir.path(), "10_00_00");
        xlsx::Reader reader(file);
        EXPECT_EQ(reader.sheet_names(), c.sheets);
        Table all = reader.read_table("Общий список ошибок");
        EXPECT_EQ(all.rows(), c.rows);
        // Without faults the column names are not compared; the empty columns list in that case
        // states no expectation.
        if (c.rows) {
            EXPECT_EQ(all.names(), c.columns);
        }
        // Starts at 1 because sheet 0 is the common list; the others are named after the column
        // they report.
        for (std::size_t s = 1; s < c.sheets.size(); ++s) {
            Table one = reader.read_table(c.sheets[s]);
            EXPECT_EQ(one.names(), (std::vector<std::string>{"Файл", "Класс_буква", "ФИО", c.sheets[s]}));
            // A sheet for a column is expected just where that column has a fault, so it cannot be
            // empty.
            EXPECT_GE(one.rows(), 1u);
            // Column 3 is the checked column, after the three that identify the pupil. The error
            // word in each of its cells shows that pupils who pass this check are not listed on
            // the sheet.
            for (const auto& cell : one.col(3)) EXPECT_NE(cell.to_text().find("Ошибка"), std::string::npos);
        }
    }
}
