// Structuring data: the rows of one named sheet of every workbook of a
// folder tree are gathered into one table (the rows that hold a value in a
// key column), sorted by that column, and written whole and once per
// distinct key value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/failure.h"
#include "core/messages.h"
#include "support/support_functions_failure.h"

namespace veltara::structuring_data {

enum class Failure {
    NotCorrectParams,  // a typed number is no whole number or out of its range
    OverLenPathDir,    // the folder of the per-value workbooks has too long a path
    NotFoundPath,      // a file or folder cannot be found, or a path is too long
    FileLocked,        // a file is open in another program, or no rights
    TooLarge,          // the gathered rows do not fit on a sheet
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

inline constexpr const char* kDoneMessage = support_functions::kDoneMessage;
inline constexpr const char* kErrorsWarning = "Обнаружены ошибки в файлах с данными.\nПроверьте файл ОШИБКИ";
inline constexpr const char* kSubFolder = "По отдельности";

struct StructuringParams {
    std::size_t quantity_header = 0;     // rows skipped at the top of the sheet
    std::size_t number_main_column = 1;  // the key column, counted from 1
    std::size_t quantity_cols = 1;       // data columns gathered
};

// The three typed numbers: whole numbers (blanks around the digits allowed),
// at least 0 rows of header, a key column from 1 to the number of columns
// gathered, at least 1 column. Throws Error(NotCorrectParams) otherwise.
StructuringParams convert_params(const std::string& quantity_header, const std::string& number_main_column,
                                 const std::string& quantity_cols);

// A text made only of the digits 0-9 becomes that whole number (leading
// zeros are lost) when a number cell holds it exactly (at most 15 digits);
// every other value is returned unchanged.
Cell save_convert_to_int(const Cell& value);

// The name of the workbook of one key value (without ".xlsx"): every white
// space turned into a blank, then each of backspace ' " + ( ) < > : ? * | \ /
// and the other control characters turned into "_"; a device name that
// Windows reserves (CON, NUL, COM1, ...) gets a leading "_".
std::string value_file_name(const std::string& value);

// Gathers sheet `name_sheet` of the workbooks below `data_folder` into
// "Общий результат {time}.xlsx" and the folder "По отдельности" in
// `result_folder`, with "ОШИБКИ от {time}.xlsx". Reports its outcome in
// message boxes.
void processing_structuring_data(const std::string& data_folder, const std::string& result_folder,
                                 const std::string& name_sheet, const std::string& quantity_header,
                                 const std::string& number_main_column, const std::string& quantity_cols,
                                 MessageSink& sink);

}  // namespace veltara::structuring_data
