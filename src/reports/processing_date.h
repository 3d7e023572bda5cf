// Age and birthday columns of the reports: the age on a reference date,
// maturity, month and year of birth and the "Росстат" age group of every
// row, with an optional summary workbook of five count tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"
#include "core/table_ops.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_ages.h"

namespace veltara::processing_date {

// Title of every message box of this module.
inline constexpr const char* kTitle = "Вельтара Отчетность по школьникам";
// A computed value that cannot be had.
inline constexpr const char* kBadValue = table_ops::kBadValue;

// Failure kinds of the module; each ends the age columns with its message.
enum class Failure {
    NotReferenceDate,  // the reference date is no date
    NotColumn,         // the table lacks the birth-date column or "ФИО"
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// Names of the appended columns, in the order they are appended.
inline constexpr const char* kAgeColumn = "Текущий_возраст";
inline constexpr const char* kMaturityColumn = "Совершеннолетие";
inline constexpr const char* kMonthNumberColumn = "Порядковый_номер_месяца_рождения";
inline constexpr const char* kMonthNameColumn = "Название_месяца_рождения";
inline constexpr const char* kYearColumn = "Год_рождения";
inline constexpr const char* kRosstatColumn = "Росстат";

// The age rules are shared with the birth-date tool.
using support_functions::age_on;
using support_functions::maturity;

// The group of an age among the "Росстат" groups; "Ошибочное значение!!!"
// below 0 and above 200.
std::string_view rosstat_group(std::int64_t age);

// The birth-date text check: the value itself when it has exactly the form
// "DD.MM.YYYY", otherwise "Ошибка: Дата должна иметь формат ДД.ММ.ГГГГ,
// например 21.10.2024. В ячейке указано - " with the value, a missing value
// counting as "Пустая ячейка".
Cell checked_birth_text(const Cell& value);

// The five count tables of a table that already holds the computed columns
// and "ФИО": sheets "Свод сов_несов", "Свод по возрастам", "Свод по месяцам",
// "Свод по годам", "Свод по категориям Росстата", no styling.
xlsx::Workbook age_summary_workbook(const Table& df);

// Appends the six computed columns to `df` (birth dates in `name_column`),
// writes "Свод по возрастам от HH_MM_SS.xlsx" into `path_to_end_folder_date`
// when `check_save_file` is set, puts the checked birth-date text into
// `name_column` and returns the table. `raw_selected_date` is a date cell, or
// a text read with the day first. On a failure shows its message through
// `sink`, writes no file and returns nothing.
std::optional<Table> proccessing_date(const Cell& raw_selected_date, const std::string& name_column, Table df,
                                      const std::filesystem::path& path_to_end_folder_date, bool check_save_file,
                                      MessageSink& sink);

}  // namespace veltara::processing_date
