/*
 * Lays out small school workbooks for the tests and saves them through write_workbook.
 * SchoolSheets holds the column lists, which a test may change before writing; header_cells and
 * row_under turn them into rows, placing values by column name. The two egisso functions only
 * return cells, for the caller to put into a workbook.
 */
#include "support/school_fixture.h"

#include "reports/standart_report.h"
#include "support/support_functions_egisso_params.h"
#include "support/test_support.h"

namespace veltara::test {

using namespace veltara::standart_report;

SchoolSheets::SchoolSheets()
    : soc(required_soc_columns()), educ(required_educ_event_columns()), other(required_other_event_columns()) {}

std::vector<Cell> header_cells(const std::vector<std::string>& names) {
    return std::vector<Cell>(names.begin(), names.end());
}

// Under the header {A, B, C}, the values {B: 1} give missing, 1, missing. A name that is not in
// the header is dropped without an error, so a misspelt column leaves its cell missing.
std::vector<Cell> row_under(const std::vector<std::string>& header, const RowValues& values) {
    std::vector<Cell> row(header.size());
    for (std::size_t i = 0; i < header.size(); ++i)
        if (auto it = values.find(header[i]); it != values.end()) row[i] = it->second;
    return row;
}

// Each sheet gets its header row and nothing below it.
void write_reference(const fs::path& file, const SchoolSheets& s) {
    write_workbook(file, {{kSocSheet, {header_cells(s.soc)}},
                          {kEducSheet, {header_cells(s.educ)}},
                          {kOtherSheet, {header_cells(s.other)}}});
}

void write_class(const fs::path& file, const SchoolSheets& s, const std::vector<RowValues>& pupils,
                 const std::vector<RowValues>& educ, const std::vector<RowValues>& other) {
    // Rows are laid out under the same list that gives the header, so a column removed from `s`
    // takes its values along.
    auto rows = [](const std::vector<std::string>& header, const std::vector<RowValues>& values) {
        std::vector<std::vector<Cell>> out{header_cells(header)};
        for (const auto& v : values) out.push_back(row_under(header, v));
        return out;
    };
    write_workbook(file, {{kSocSheet, rows(s.soc, pupils)},
                          {kEducSheet, rows(s.educ, educ)},
                          {kOtherSheet, rows(s.other, other)}});
}

void write_class(const fs::path& file, const SchoolSheets& s) {
    // Class numbers and participant counts are numeric cells, the rest text.
    write_class(file, s,
                {{{"ФИО", Cell("Иванов Иван Иванович")}, {"Статус_Номер_класса", Cell(7.0)},
                  {"Статус_Буква_класса", Cell("А")}, {"Статус_Пол", Cell("М")}},
                 {{"ФИО", Cell("Петрова Анна Сергеевна")}, {"Статус_Номер_класса", Cell(7.0)},
                  {"Статус_Буква_класса", Cell("А")}, {"Статус_Пол", Cell("Ж")}}},
                {{{"ФИО", Cell("Иванов Иван Иванович")}, {"Количество_участников", Cell(1.0)}}},
                {{{"ФИО", Cell("Группа")}, {"Количество_участников", Cell(20.0)}}});
}

// The note column goes last, after the columns the program knows.
std::vector<Cell> egisso_parameter_header() {
    std::vector<Cell> h;
    for (const auto& c : support_functions::egisso_parameter_columns()) h.emplace_back(c);
    h.emplace_back("Примечание школы");
    return h;
}

// The 21 cells go by position, so they must follow the order of egisso_parameter_header(), the
// note last. Forms are mixed on purpose of variety: one date is a DateTime and two are text, one
// decimal has a point and another a comma.
std::vector<Cell> egisso_parameter_row(const std::string& benefit, const std::string& category,
                                       const std::string& measure) {
    return {Cell(benefit), Cell(category), Cell(measure), Cell(kEgissoCategory), Cell("1234.567890"), Cell(), Cell(),
            Cell(DateTime{2024, 8, 30}), Cell("01.09.2024"), Cell("31.05.2025"), Cell("Да"), Cell(), Cell(),
            Cell("01"), Cell("150.5"), Cell(), Cell("Нет"), Cell(), Cell(), Cell("12,5"), Cell("заметка")};
}

}  // namespace veltara::test
