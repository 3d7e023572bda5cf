// The list preparation (tab "Обработка\nсписка"): one list of people is read
// from the first sheet of a workbook (every cell as text, header in row 1),
// cleaned and checked column by column by the kinds its headers name, and
// written back with its faulty rows coloured, beside the error lists, the
// counts of every column and, on request, the duplicates of every column,
// the duplicates over chosen columns and the words mixing Russian and Latin
// letters. Faulty values become error texts holding "Ошибка" that repeat
// the value; nothing is deleted and the input file is never written.
//
// Outputs, all in the result folder, {name_file} being the workbook's name
// without ".xlsx"/".xlsm" and {current_time} the time as "%H_%M_%S":
//   "Дубликаты в каждой колонке {current_time}.xlsx"          (checkbox_dupl)
//   "Смешения русских и английских букв в словах {current_time}.xlsx" (checkbox_mix_alphabets)
//   "Количество {current_time}.xlsx"
//   "Дубли по нескольким колонкам {current_time}.xlsx" or "Дублей не обнаружено.xlsx" (checkbox_many_dupl)
//   "Обработанный {name_file} {current_time}.xlsx"
//   "Ошибки {name_file}.xlsx" or, with no error at all, "Ошибок {name_file}.xlsx"
// A failure ends the run with its message; workbooks already written stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/messages.h"

namespace veltara::preparation_list {

enum class Failure {
    BadFile,            // the workbook cannot be read
    NotNumbers,         // no column number in the typed text
    NumberBeyondTable,  // a column number beyond the table
    NotProcessedValue,  // a value the cleaning could not process
    NotFoundPath,       // an output path that cannot be found (in practice too long)
    ExceedingQuantity,  // more than 252 columns for a workbook of a sheet per column
    FileNotWritten,     // an output cannot be written (open in another program, no rights)
    TooLarge,           // an output larger than a sheet holds
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// Workbooks of a sheet per column hold at most this many columns.
inline constexpr std::size_t kMaxColumns = 252;

// The column positions (from 0, in the user's order, repeats kept) from the
// typed text: every "." read as ",", every character that is neither a digit
// nor "," dropped, the pieces between commas read as numbers (0 counting as
// 1). Throws Error NotNumbers when no number is left, NumberBeyondTable for
// a number larger than `columns`.
std::vector<std::size_t> read_column_numbers(const std::string& number_dupl_columns, std::size_t columns);

// The file name without folder and without ".xlsx" or ".xlsm".
std::string list_name(const std::string& file_data);

// The tool. Shows "Данные успешно обработаны" when done, the failure's
// message otherwise (the number failures and an unprocessable value are also
// written to the error log).
void prepare_list(const std::string& file_data, const std::string& path_end_folder, bool checkbox_dupl,
                  bool checkbox_mix_alphabets, bool checkbox_many_dupl, const std::string& number_dupl_columns,
                  MessageSink& sink);

}  // namespace veltara::preparation_list
