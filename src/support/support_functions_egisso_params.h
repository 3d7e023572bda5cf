// The ЕГИССО parameters workbook: which benefit categories of the register
// receive which measure of support under which ЕГИССО codes.
#pragma once

#include <string>
#include <vector>

#include "core/table.h"

namespace veltara::support_functions {

// The 20 columns the first sheet must hold, in their order.
const std::vector<std::string>& egisso_parameter_columns();

// Columns of the error rows: "Название файла", "Название листа",
// "Значение ошибки", "Описание ошибки".
Table egisso_parameter_error_table();

struct EgissoParameters {
    Table rows;    // the usable rows, every column of the sheet; no columns when unusable
    Table errors;  // error rows for the report's error list
};

// Reads the first sheet as text. Missing required columns give no rows and
// one error row. Rows with fewer than three filled cells are dropped; an
// empty "Название колонки с льготой" or "Наименование категории" reads as
// "Не заполнено"; the three dates become "ДД.ММ.ГГГГ" text (a date cell or
// such text) or nothing; "amount" and "equivalentAmount" become numbers (a
// decimal point only) or nothing. A row whose benefit column is not among
// `df_cols` is dropped with an error row naming it and its sheet row.
// Throws xlsx::XlsxError when the file is no readable workbook.
EgissoParameters extract_parameters_egisso(const std::string& path_egisso_params,
                                           const std::vector<std::string>& df_cols);

}  // namespace veltara::support_functions
