// The birth-date tool (tab "Обработка\nдат рождения"): any list with a
// column of birth dates gains, on a chosen reference date, the age, maturity,
// month and year of birth and the age groups of the statistical forms 1-ПК,
// 1-ПО and СПО-1 and of the state statistics service, with count tables of
// each. Reads the first sheet (cells with their own types, header in row 1);
// writes one workbook "Результат обработки колонки {name_column} от
// {current_time}.xlsx" or, on a failure, nothing. Month names are fixed
// Russian names: nothing depends on the system's locale.
#pragma once

#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/failure.h"
#include "core/messages.h"
#include "support/support_functions_ages.h"

namespace veltara::processing_birthday {

enum class Failure {
    BadFile,       // the workbook cannot be read
    EmptyDate,     // no reference date typed
    NotDate,       // the reference date is no date
    NotColumn,     // no column of the typed name
    NotFoundPath,  // the output path cannot be found (in practice too long)
    NotWritten,    // the result cannot be written: open in another program, no rights
    TooLarge,      // the result is larger than a sheet holds
    Other,         // anything else, written to the error log
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// Names of the appended columns, in their order.
inline constexpr const char* kAgeColumn = "Текущий возраст";
inline constexpr const char* kMaturityColumn = "Совершеннолетие";
inline constexpr const char* kMonthNumberColumn = "Порядковый номер месяца рождения";
inline constexpr const char* kMonthNameColumn = "Название месяца рождения";
inline constexpr const char* kYearColumn = "Год рождения";
inline constexpr const char* kPk1Column = "1-ПК Категория";
inline constexpr const char* kPo1Column = "1-ПО Категория";
inline constexpr const char* kSpo1Column = "СПО-1 Категория";
inline constexpr const char* kRosstatColumn = "Росстат Категория";

// The age groups of the statistical forms; ages outside them are
// "Ошибочное значение!!!".
support_functions::AgeGrouping pk1_grouping();   // 1-ПК: 0 to 10000
support_functions::AgeGrouping po1_grouping();   // 1-ПО: 0 to 101
support_functions::AgeGrouping spo1_grouping();  // СПО-1: 0 to 101

// A birth date: a date cell is its date; a text is read by the general date
// reader (day first where the form leaves it open), except a text holding
// Russian letters (a month written as a word), which is unreadable; numbers
// and everything else are unreadable.
std::optional<DateTime> read_birth(const Cell& value);

// The birth date as written in the output: "ДД.ММ.ГГГГ", or
// "Некорректное значение - " and the value ("Пустая ячейка" for an empty cell).
std::string birth_text(const Cell& value, const std::optional<DateTime>& birth);

// The typed column name as part of a file name: each of the control
// characters and < > blank : " ? * | \ / replaced by "_".
std::string file_name_part(const std::string& name_column);

// The tool. Shows "Данные успешно обработаны" when done, the failure's
// message otherwise.
void proccessing_date(const std::string& raw_selected_date, const std::string& name_column,
                      const std::string& name_file_data_date, const std::string& path_to_end_folder_date,
                      MessageSink& sink);

}  // namespace veltara::processing_birthday
