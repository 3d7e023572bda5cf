/*
 * Reads the parameters workbook into a table of usable rows and a table of errors. The required
 * columns are checked first, and a missing one ends the work. After that, sparse rows are dropped,
 * blanks, dates and amounts are normalised, and each remaining row is matched against the
 * register's column names. Row numbers are carried through the filtering so that an error can
 * point to the row in the sheet.
 */
#include "support/support_functions_egisso_params.h"

#include <algorithm>

#include "core/folders.h"
#include "core/text.h"
#include "platform/dates/dates.h"
#include "platform/xlsx/xlsx_reader.h"
#include "support/support_functions_files.h"

namespace veltara::support_functions {

namespace {

// Fills the sheet column of every error row in place of the sheet's real name.
constexpr const char* kSheetText = "Первый лист по порядку";
constexpr const char* kBenefitColumn = "Название колонки с льготой";
constexpr const char* kCategoryColumn = "Наименование категории";
constexpr const char* kNotFilled = "Не заполнено";

// A date cell (read as text) or "ДД.ММ.ГГГГ" text as "ДД.ММ.ГГГГ"; anything else nothing.
Cell parameter_date(const Cell& c) {
    const std::string* t = c.text_if();
    if (!t) return Cell();
    // A time of day is lost here, since only the date part is written back.
    if (auto d = dates::parse_iso_datetime(*t)) return Cell(d->ddmmyyyy());
    if (auto d = dates::parse_ddmmyyyy(*t)) return Cell(d->ddmmyyyy());
    return Cell();
}

// A number written with a decimal point; anything else nothing.
Cell parameter_amount(const Cell& c) {
    const std::string* t = c.text_if();
    if (!t) return Cell();
    // "1500.5" becomes a number, while "1500,5" becomes a missing cell without an error row.
    if (auto v = text::parse_decimal(*t)) return Cell(*v);
    return Cell();
}

std::size_t filled_cells(const Table& t, std::size_t r) {
    std::size_t n = 0;
    for (std::size_t c = 0; c < t.cols(); ++c) n += t.at(r, c).empty_or_missing() ? 0 : 1;
    return n;
}

void add_error(Table& errors, const std::string& path, const std::string& value, const std::string& description) {
    errors.add_row({Cell(path), Cell(kSheetText), Cell(value), Cell(description)});
}

}  // namespace

const std::vector<std::string>& egisso_parameter_columns() {
    static const std::vector<std::string> cols = {
        kBenefitColumn, kCategoryColumn, "LMSZID", "categoryID", "ONMSZCode", "LMSZProviderCode", "providerCode",
        "decision_date", "dateStart", "dateFinish", "usingSign", "criteria", "criteriaCode", "FormCode", "amount",
        "measuryCode", "monetization", "content", "comment", "equivalentAmount"};
    return cols;
}

Table egisso_parameter_error_table() {
    return Table({"Название файла", "Название листа", "Значение ошибки", "Описание ошибки"});
}

EgissoParameters extract_parameters_egisso(const std::string& path_egisso_params,
                                           const std::vector<std::string>& df_cols) {
    EgissoParameters out{Table(), egisso_parameter_error_table()};
    Table sheet = read_first_sheet(u8path(path_egisso_params), xlsx::CellMode::Text);

    // Collects all missing names in one text, such as "criteria;amount", so a single error row
    // reports them together.
    std::string missing;
    for (const auto& name : egisso_parameter_columns())
        if (!sheet.has(name)) missing += (missing.empty() ? "" : ";") + name;
    if (!missing.empty()) {
        add_error(out.errors, path_egisso_params, missing,
                  "В файле на указанном листе не найдены указанные обязательные колонки. ДАННЫЕ ФАЙЛА НЕ "
                  "ОБРАБОТАНЫ !!! ");
        return out;
    }

    // Sheet row of every table row: the header is row 1.
    std::vector<std::size_t> kept;
    // Counted on the raw cells, before placeholders go in and bad dates and amounts are emptied.
    // Otherwise a row with one filled cell would reach three through the two "Не заполнено" texts.
    for (std::size_t r = 0; r < sheet.rows(); ++r)
        if (filled_cells(sheet, r) >= 3) kept.push_back(r);
    // Rows are renumbered from here on; kept[r] leads back to the row's index in the sheet table.
    Table rows = sheet.take_rows(kept);
    for (const char* key : {kBenefitColumn, kCategoryColumn})
        for (auto& c : rows.col(key))
            if (c.empty_or_missing()) c = Cell(kNotFilled);
    for (const char* date : {"decision_date", "dateStart", "dateFinish"})
        for (auto& c : rows.col(date)) c = parameter_date(c);
    for (const char* amount : {"amount", "equivalentAmount"})
        for (auto& c : rows.col(amount)) c = parameter_amount(c);

    std::vector<std::size_t> usable;
    const Column& benefit = rows.col(kBenefitColumn);
    for (std::size_t r = 0; r < rows.rows(); ++r) {
        // A blank benefit cell already reads "Не заполнено" here, so its row is rejected under
        // that name unless df_cols contains it. The comparison is exact, including case and
        // blanks.
        const std::string name = benefit[r].to_text();
        if (std::find(df_cols.begin(), df_cols.end(), name) != df_cols.end()) {
            usable.push_back(r);
            continue;
        }
        // The 2 covers the header row and the step from 0-based to 1-based: with kept = {0, 3},
        // row 1 is reported as sheet row 5.
        add_error(out.errors, path_egisso_params, name,
                  "Колонка " + name + " на строке " + std::to_string(kept[r] + 2) +
                      " в файле с параметрами ЕГИССО отсутствует в эталонном файле. Параметры в данной строке не "
                      "будут обрабатываться");
    }
    // The indexes in usable refer to the filtered table, not to the sheet, so they must be applied
    // to rows.
    out.rows = rows.take_rows(usable);
    return out;
}

}  // namespace veltara::support_functions
