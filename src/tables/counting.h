// The counting report: the cell ranges a parameter workbook names are read
// from every report workbook of a folder tree and summed cell by cell; with
// a single report workbook they are summed over all of its sheets instead.
// Writes the totals, the rows that went into them and the problems found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_reader.h"

namespace veltara::counting {

enum class Failure {
    NotFile,           // no report workbook under the folder
    BadParamsFile,     // the parameter workbook cannot be read
    NotCorrectParams,  // no valid range
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

inline constexpr const char* kDoneMessage = "Подсчет данных завершен!!!";

// A range can be read at most this big; a bigger one is an error row of
// every sheet it applies to.
inline constexpr std::size_t kMaxRangeCells = 1'000'000;

// One valid parameter row.
struct RangeEntry {
    std::string key;    // multi-workbook mode: sheet "_" range with "-" for ":"; else the range
    std::string sheet;  // "" in single-workbook mode
    std::string range;  // as written: "A5:C15"
    // The cells, or nothing when the range lies outside the rows 1 to
    // 1048576 or the columns A to XFD of a sheet.
    std::optional<xlsx::Range> cells;
    std::int64_t columns = 0;  // the column count the row gives
};

// The valid entries in parameter order (a later row with the same key
// replacing an earlier one in its place) and the error rows of the invalid
// ranges, in the columns of the error table.
struct CheckedRanges {
    std::vector<RangeEntry> entries;
    Table errors;
};

// The error table: "Название файла", "Название листа", "Описание ошибки".
Table error_table();

// The parameter rows (columns A to C: sheet, range, column count; the header
// row already left out) for the multi-workbook and the single-workbook mode.
CheckedRanges check_range(const Table& df);
CheckedRanges check_range_one_file(const Table& df);

// Sums the ranges that `file_params` names over the report workbooks below
// `report_dir` into "Итог подсчета {time}.xlsx", with "Данные для проверки
// подсчета {time}.xlsx" and "Ошибки при подсчете {time}.xlsx", in
// `path_end_folder`. Reports its outcome in a message box.
void counting_table_report(const std::string& file_params, const std::string& report_dir,
                           const std::string& path_end_folder, MessageSink& sink);

}  // namespace veltara::counting
