// The union of every sheet of every workbook in a folder tree into one
// workbook, one sheet per source sheet, values, formulas and formatting kept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"
#include "support/support_functions_failure.h"

namespace veltara::union_file_xlsx {

inline constexpr const char* kDoneMessage = support_functions::kFinishedMessage;
inline constexpr const char* kAloneSheet = "alone_sheet";
inline constexpr const char* kColumnFile = "Название файла";
inline constexpr const char* kColumnDescription = "Описание ошибки";

// Failure kinds of the union; each ends it with its message and is logged.
enum class Failure {
    BadResultPath,   // the result folder is missing or its path too long for the system
    FileNotWritten,  // a result file cannot be written (open in another program, no rights)
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// Characters of a file name stem kept in a short name.
inline constexpr std::size_t kShortNameChars = 23;
inline constexpr std::size_t kMaxSheetNameChars = 31;

// Gathers the workbooks below `data_folder` (support_functions::workbook_files,
// each named by its short name) into "Свод {current_time}.xlsx" in
// `end_folder`. Reports its outcome in a message box; reports every source
// file as progress and stops between files when the run is cancelled (then
// without any output).
void union_files_xlsx(const std::string& data_folder, const std::string& end_folder, MessageSink& sink);

// The stem with each of [ ] ' + ( ) < > : " ? * | \ / and the blank (and any
// control character) replaced by "_", cut to its first 23 characters.
std::string short_name(const std::string& stem);

// The name of the n-th sheet of a workbook with short name `base`: base, "_"
// and n. When that is longer than a sheet name may be, the base is cut so
// that the suffix fits; when it equals a name `taken` already (letter case
// not counting, as in Excel), "~2", "~3", ... is appended until it is free,
// again cutting the base to fit.
std::string result_sheet_name(const std::string& base, std::size_t n,
                              const std::function<bool(const std::string&)>& taken);

}  // namespace veltara::union_file_xlsx
