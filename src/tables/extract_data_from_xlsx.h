// The extraction from complex workbooks: single cells that a parameter
// workbook names (an indicator and a cell address per row) are read from
// every workbook of a folder tree, one named sheet of each, or from every
// sheet of a single workbook; numbers are summed per indicator, or, in text
// mode, the answers found are counted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "core/messages.h"
#include "core/table.h"

namespace veltara::extract_data_from_xlsx {

enum class Failure {
    NotFile,           // no data workbook under the folder
    BadParamsFile,     // the parameter workbook cannot be read
    NotCorrectParams,  // no valid address
    NotFoundPath,      // a file or folder cannot be found, or a path is too long
    Unexpected,        // anything else; logged
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The indicators in parameter order (name and address, a later row with the
// same name replacing an earlier one in its place) and the error rows
// ("Название файла", "Описание ошибки") of the invalid addresses.
struct Indicators {
    std::vector<std::pair<std::string, std::string>> items;
    Table errors;
};

// Validates the indicator rows (column A the name, column B the address, as
// text): an address must begin with 1 to 3 upper-case Latin letters and a digit.
Indicators check_range(const Table& df);

// What one cell adds to its indicator: in numeric mode its number (0 for
// anything that is no number), in text mode its text form followed by ";"
// (the empty text for an empty cell).
Cell check_data(const Cell& cell, bool text_mode);

// One text collection ("да;нет;да;") as its distinct pieces with their
// counts, by falling count (equal counts in order of first appearance).
std::vector<std::pair<std::string, std::size_t>> count_text_value(const std::string& collection);

// Reads the indicators of `name_file_params_calculate_data` from the
// workbooks below `files_calculate_data` and writes the totals (or the text
// counts, `mode_text`), the check table and the errors into
// `path_to_end_folder_calculate_data`. Reports its outcome in a message box.
void extract_data_from_hard_xlsx(bool mode_text, const std::string& name_file_params_calculate_data,
                                 const std::string& files_calculate_data,
                                 const std::string& path_to_end_folder_calculate_data, MessageSink& sink);

}  // namespace veltara::extract_data_from_xlsx
