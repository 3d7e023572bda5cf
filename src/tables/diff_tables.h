// The difference of two tables of the same shape: where they differ cell by
// cell, row by row, and by how much where both values are numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"

namespace veltara::diff_tables {

inline constexpr const char* kOtherMessage =
    "Возникла ошибка!!! Подробности ошибки в файле error.log Возможно обрабатываемые файлы повреждены.";
inline constexpr const char* kSuccessMessage = "Таблицы успешно обработаны";

inline constexpr const char* kFirstTable = "Первая таблица";
inline constexpr const char* kSecondTable = "Вторая таблица";
inline constexpr const char* kRowNumber = "№ строки";
inline constexpr const char* kTableLabel = "Таблица";
inline constexpr const char* kDifference = "Разница между первым и вторым значением";
inline constexpr const char* kShareOfFirst = "% второго от первого значения";
inline constexpr const char* kChangePercent = "Изменение в процентах";

inline constexpr const char* kSheetByColumns = "По колонкам";
inline constexpr const char* kSheetByRows = "По строкам";
inline constexpr const char* kSheetValues = "Значение разницы";

// Failure kinds of the difference; each ends it with its message.
enum class Failure {
    NotFoundSheet,      // the workbook holds no sheet of that name
    BadWorkbook,        // a workbook cannot be read (damaged, foreign, missing)
    NotSameSize,        // the tables differ in the number of data rows or columns
    NotSameColumns,     // the tables' column names differ in names or order
    NotFoundEndFolder,  // the result folder does not exist
    TooLargeTable,      // a table is larger than the tool may hold in memory; logged
};
// The message of a kind; NotSameSize and NotSameColumns open their boxes
// with it and complete it with the sizes or the columns.
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The three tables of the result workbook, with their row labels and
// two-level column names set for the writer.
struct Difference {
    Table by_columns;  // "По колонкам"
    Table by_rows;     // "По строкам"
    Table values;      // "Значение разницы"
};

// One sheet of a workbook, every cell as text, header in row 1. Throws
// Error with NotFoundSheet or BadWorkbook.
Table read_sheet(const std::string& file, const std::string& sheet);

// A decimal number with a point, as text spells it (sign, exponent and blanks
// around allowed); nullopt for anything else, including a missing cell.
std::optional<double> read_decimal(const Cell& value);

// Python's round(x, 4): the double nearest to x rounded to 4 decimal places.
double round4(double x);

// The size message for r1 data rows and c1 columns against r2 and c2.
std::string size_message(std::size_t r1, std::size_t c1, std::size_t r2, std::size_t c2);

// The column message for two tables whose column lists differ.
std::string column_message(const Table& first, const Table& second);

// Compares two tables read from their sheets. Throws Error with NotSameSize
// or NotSameColumns, the box's text completed.
Difference compare_tables(const Table& first, const Table& second);

// Compares the sheet `first_sheet` of `first_df` with the sheet `second_sheet`
// of `second_df` and writes "Разница между 2 таблицами {current_time}.xlsx"
// into the result folder. Reports its outcome in a message box; reports its
// steps as progress and stops between them when the run is cancelled.
void find_diffrence(const std::string& first_sheet, const std::string& second_sheet, const std::string& first_df,
                    const std::string& second_df, const std::string& path_to_end_folder_diffrence,
                    MessageSink& sink);

}  // namespace veltara::diff_tables
