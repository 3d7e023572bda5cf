// The split of one table into parts by the values of one of its columns:
// variant А writes every part to a sheet of one new workbook, variant Б every
// part to a workbook of its own named after the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/messages.h"
#include "core/text.h"
#include "core/table.h"

namespace veltara::split_table {

inline constexpr const char* kSuccessMessage = "Разделение таблицы завершено!";

// The value that stands for an empty cell of the split column.
inline constexpr const char* kNotFilled = "Не заполнено";

// Variant А holds at most this many parts (one sheet each, "Sheet" after them).
inline constexpr std::size_t kMaxParts = 252;

// Failure kinds of the split; each ends it with its message.
enum class Failure {
    NotCorrectNumber,   // the column position is below 1
    BadWorkbook,        // the workbook cannot be read
    NotFoundColumn,     // the table has no column at the position
    ExceedingQuantity,  // variant А with 253 or more distinct values
    FileNotWritten,     // a result file cannot be written (open in another program, no rights); logged
    NotFoundPath,       // the workbook or the result folder does not exist
    TooLargeTable,      // the table is larger than the tool may hold in memory; logged
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The two variants of the split (the radio buttons of its tab, in order).
enum class SplitVariant {
    OneWorkbook,    // А) every part on a sheet of one new workbook
    SeparateFiles,  // Б) every part in a workbook of its own
};

// The cleaned value of a split-column cell: a missing cell and a single blank
// become "Не заполнено", everything else stays as it is.
std::string clean_value(const Cell& value);

// The parts of a table: distinct cleaned values in order of first occurrence
// and the rows of each, in table order.
struct SplitGroups {
    std::vector<std::string> values;
    std::vector<std::vector<std::size_t>> rows;
};

// Cleans column `column` (0-based) of the table in place and groups its rows.
SplitGroups make_parts(Table& table, std::size_t column);

// File name (without ".xlsx") of the part at `position` in variant Б: the first
// 40 characters of the value, each of ' + ( ) < > : " ? * | \ / the blank and
// the control characters replaced by "_" ([ and ] stay), made unique. A name
// of points only becomes underscores, an empty one "_" and the position, and
// a device name that Windows reserves (CON, NUL, COM1, ...) gets a leading "_",
// so that the file always lands in the result folder under a valid name.
std::string file_name(const std::string& value, std::size_t position, text::UniqueNames& used);

// Splits the first sheet of `file_data_split` by column `number_column`
// (counted from 1) into the result folder in the variant `checkbox_split`.
// Reports its outcome in a message box; reports every part as progress and
// stops between parts when the run is cancelled (the files of variant Б
// saved until then stay).
void split_table(const std::string& file_data_split, std::int64_t number_column, SplitVariant checkbox_split,
                 const std::string& path_to_end_folder, MessageSink& sink);

}  // namespace veltara::split_table
