// The difference of two tables of the same shape: where they differ cell by
// cell, row by row, and by how much where both values are numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/messages.h"
#include "core/table.h"

namespace veltara::diff_tables {

inline constexpr const char* kSheetMessage =
    "В файлах нет листа с таким названием!\nПроверьте написание названия листа";
inline constexpr const char* kBadFileMessage =
    "Не удалось обработать файлы . Возможно какой то из файлов используемых для сравнения поврежден";
inline constexpr const char* kPathMessage =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n в слишком "
    "длинном пути к обрабатываемым файлам или конечной папке.";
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

// The workbook holds no sheet of that name.
// A table is larger than the tool may hold in memory.
class TooLargeTable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotFoundSheet : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The workbook cannot be read (damaged, foreign, missing).
class BadWorkbook : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tables differ in the number of data rows or columns; what() is the
// message for the user.
class NotSameSize : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tables' column names differ in names or order; what() is the message
// for the user.
class NotSameColumns : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The result folder does not exist.
class NotFoundEndFolder : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three tables of the result workbook, with their row labels and
// two-level column names set for the writer.
struct Difference {
    Table by_columns;  // "По колонкам"
    Table by_rows;     // "По строкам"
    Table values;      // "Значение разницы"
};

// One sheet of a workbook, every cell as text, header in row 1. Throws
// NotFoundSheet or BadWorkbook.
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

// Compares two tables read from their sheets. Throws NotSameSize or
// NotSameColumns.
Difference compare_tables(const Table& first, const Table& second);

// Compares the sheet `first_sheet` of `first_df` with the sheet `second_sheet`
// of `second_df` and writes "Разница между 2 таблицами {current_time}.xlsx"
// into the result folder. Reports its outcome in a message box.
void find_diffrence(const std::string& first_sheet, const std::string& second_sheet, const std::string& first_df,
                    const std::string& second_df, const std::string& path_to_end_folder_diffrence,
                    MessageSink& sink);

}  // namespace veltara::diff_tables
