// The data files of the table tools: what they find in a folder tree, which
// of it they read as workbooks, their short names, and the saving of their
// outputs with the two faults a user can mend told apart.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/messages.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

namespace fs = std::filesystem;

// A name ending with ".xlsx" or ".xlsm" (exactly, in lower case).
bool is_workbook_name(std::string_view file_name);
// A name ending with ".xls" or ".ods": a spreadsheet the tools do not read.
bool is_old_spreadsheet_name(std::string_view file_name);

// Short name of a data file: its name up to the first ".xlsx" or ".xlsm",
// without blanks at both ends ("  Отчет 1 .xlsx" -> "Отчет 1").
std::string data_file_short_name(std::string_view file_name);

// Every file below `folder`, top-down (a folder's own files, then each
// sub-folder with everything below it), lock files "~$..." left out. A
// missing or unreadable folder has none.
std::vector<fs::path> folder_files(const std::string& folder);
// Those of them that are workbooks (is_workbook_name).
std::vector<fs::path> workbook_files(const std::string& folder);

// Why an output could not be saved.
enum class SaveFault {
    PathNotFound,  // the folder is missing or the path is too long
    NotWritable,   // the file is open in another program, or no rights
    TooLarge,      // a sheet holds more rows or columns than Excel allows
};

// What a user is told when a result is too large for a sheet.
inline constexpr const char* kTooLargeMessage =
    "Результат не помещается на лист Excel: в нем больше 1 048 576 строк или 16 384 колонок.\nОбработайте файлы по "
    "частям.";
std::string_view message(SaveFault fault);
using SaveFailure = ModuleFailure<SaveFault>;

// Saves the workbook (under a temporary name, then renamed) and reports it
// to the sink as a finished output. Throws SaveFailure, whose text is the
// system's description of the fault (for TooLarge, kTooLargeMessage and the
// sheet's name).
void save_output(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink);

// save_output with its faults turned into the calling module's failures of
// the given kinds (the system's description kept as their detail).
template <class Kind>
void save_output_as(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink, Kind not_found, Kind locked,
                    Kind too_large) {
    try {
        save_output(wb, file, sink);
    } catch (const SaveFailure& e) {
        const Kind kind = e.kind() == SaveFault::PathNotFound  ? not_found
                          : e.kind() == SaveFault::NotWritable ? locked
                                                               : too_large;
        throw ModuleFailure<Kind>(kind, e.what());
    }
}

}  // namespace veltara::support_functions
