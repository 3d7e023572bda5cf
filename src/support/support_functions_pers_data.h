// The personal-data check of the reports: sex, insurance number, birth date,
// birth certificate, passport (from the age of 14), addresses and the three
// name parts of every pupil, written as a workbook that lists only the
// faulty pupils and only the faulty columns, all together and per column.
//
// Input: the register after its empty text cells were marked "Нет статуса",
// with the age column "Текущий_возраст" and the name parts "Фамилия", "Имя",
// "Отчество"; an empty date cell reads as the text "NaT". A checked column
// the register lacks is not checked. Nothing here throws for odd values:
// every fault becomes an error text holding "Ошибка".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/table.h"
#include "support/support_functions_write.h"

namespace veltara::support_functions {

// The checked columns, in their order.
const std::vector<std::string>& pers_data_columns();

// One row per register row: "Файл", "Класс_буква", "ФИО", then every checked
// column the register has, holding the checked value (the insurance number
// as its 11 digits) or an error text.
Table pers_data_check_table(const Table& df);

// The sheets of the workbook: "Общий список ошибок" with the faulty rows and
// the columns that hold a fault ("Файл", "Класс_буква", "ФИО" always), then one
// sheet per such column, named as the column, with its faulty rows.
DfMap pers_data_error_sheets(const Table& df);

// Writes "Ошибки в персональных данных от {current_time}.xlsx" into
// `path_end_folder`.
void check_error_in_pers_data(const Table& df, const std::filesystem::path& path_end_folder,
                              const std::string& current_time);

}  // namespace veltara::support_functions
