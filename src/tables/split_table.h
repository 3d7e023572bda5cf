// The split of one table into parts by the values of one of its columns:
// variant А writes every part to a sheet of one new workbook, variant Б every
// part to a workbook of its own named after the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/messages.h"
#include "core/table.h"

namespace veltara::split_table {

inline constexpr const char* kNumberMessage = "Порядковые номера колонок начинаются с 1 !!!";
inline constexpr const char* kBadFileMessage = "Не удалось обработать файл. Возможно файл поврежден";
inline constexpr const char* kNoColumnMessage = "В таблице нет колонки с таким порядковым номером";
inline constexpr const char* kQuantityMessage =
    "Количество уникальных значений в выбранной колонке больше 253!!!\nВыберите вариант Б для создания отдельных "
    "файлов или уменьшите количество уникальных значений";
inline constexpr const char* kFileOpenMessage = "Закройте все файлы созданные Вельтарой";
inline constexpr const char* kPathMessage =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может быть\n в слишком "
    "длинном пути к обрабатываемым файлам или конечной папке.";
inline constexpr const char* kSuccessMessage = "Разделение таблицы завершено!";

// The value that stands for an empty cell of the split column.
inline constexpr const char* kNotFilled = "Не заполнено";

// Variant А holds at most this many parts (one sheet each, "Sheet" after them).
inline constexpr std::size_t kMaxParts = 252;

// The table is larger than the tool may hold in memory.
class TooLargeTable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The column position is below 1.
class NotCorrectNumber : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The workbook cannot be read.
class BadWorkbook : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The table has no column at the position.
class NotFoundColumn : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Variant А with 253 or more distinct values.
class ExceedingQuantity : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A result file cannot be written (open in another program, no rights).
class FileNotWritten : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The workbook or the result folder does not exist.
class NotFoundPath : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cleaned value of a split-column cell: a missing cell and a single blank
// become "Не заполнено", everything else stays as it is.
std::string clean_value(const Cell& value);

// The parts of a table: distinct cleaned values in order of first occurrence
// and the rows of each, in table order.
struct Parts {
    std::vector<std::string> values;
    std::vector<std::vector<std::size_t>> rows;
};

// Cleans column `column` (0-based) of the table in place and groups its rows.
Parts make_parts(Table& table, std::size_t column);

// File name (without ".xlsx") of the part at `position` in variant Б: the first
// 40 characters of the value, each of ' + ( ) < > : " ? * | \ / the blank and
// the control characters replaced by "_" ([ and ] stay), made unique. A name
// of points only becomes underscores, an empty one "_" and the position, and
// a device name that Windows reserves (CON, NUL, COM1, ...) gets a leading "_",
// so that the file always lands in the result folder under a valid name.
std::string file_name(const std::string& value, std::size_t position, text::UniqueNames& used);

// Splits the first sheet of `file_data_split` by column `number_column`
// (counted from 1) into the result folder: variant А when `checkbox_split` is
// 0, variant Б otherwise. Reports its outcome in a message box.
void split_table(const std::string& file_data_split, std::int64_t number_column, int checkbox_split,
                 const std::string& path_to_end_folder, MessageSink& sink);

}  // namespace veltara::split_table
