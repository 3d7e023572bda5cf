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

// Whole years from `birth` to `reference`: one less when the reference day of
// the year comes before the birthday, so a person born on 29 February is a
// year older on 1 March of a year without 29 February. Negative when the
// birth date lies after the reference date.
std::int64_t age_on(const DateTime& birth, const DateTime& reference);

// "совершеннолетний" (18 and more), "несовершеннолетний" (0 to 17) or
// "отрицательный возраст" (below 0).
std::string_view maturity(std::int64_t age);

// The age groups "0-4" ... "65-69", "70 лет и старше" in their order.
const std::vector<std::string>& rosstat_groups();
// The group of an age; "Ошибочное значение!!!" below 0 and above 200.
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
