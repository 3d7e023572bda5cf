// The merge of like workbooks: every workbook of a folder tree that has the
// sheets and columns of a reference workbook gives its data rows to one
// workbook laid out as the reference, each row marked with the file it came
// from and its position; the workbooks that do not fit are listed in an
// error workbook.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"

namespace veltara::collecting_report {

// How a file's sheets are matched to the reference's (the tab's radio values).
enum class HarvestVariant {
    ByName,      // А: every reference sheet by name, the typed number of header rows skipped
    ByPosition,  // Б: the n-th sheet of the file is the n-th of the reference
    ByParams,    // В: the sheets a parameter workbook lists, each with its own header rows
};

// The letter of the variant in the output names: А, Б or В.
std::string_view variant_letter(HarvestVariant variant);

enum class Failure {
    NotWholeNumber,    // the typed number of header rows is no whole number of at least 0
    BadEtalonFile,     // the reference workbook cannot be opened
    BadParamsFile,     // the parameter workbook cannot be read
    BadParamsRows,     // a row of the parameter workbook gives no number of rows to skip
    NotSameSheets,     // the parameter workbook names sheets the reference lacks
    FileLocked,        // an output cannot be written
    NotFoundPath,      // a file or folder cannot be found, or a path is too long
    TooLarge,          // the merged rows do not fit on a sheet
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

inline constexpr const char* kDoneMessage = "Создание общей таблицы успешно завершено!!!";
inline constexpr const char* kFileColumn = "Файл откуда взяты данные";

// Merges the workbooks below `dir_name` as laid out by the reference
// workbook `file_standard_merger` into `path_to_end_folder_merger`:
// "Слияние по варианту {letter} Общая таблица от {time}.xlsx" and
// "Слияние по варианту {letter} Ошибки от {time}.xlsx". Variants А and Б
// skip `merger_entry_skip_rows` rows at the top of every sheet; variant В
// takes the sheets and their rows to skip from `params_harvest`, which the
// other variants do not get. Reports its outcome in a message box.
void union_tables(HarvestVariant checkbox_harvest, const std::string& merger_entry_skip_rows,
                  const std::string& file_standard_merger, const std::string& dir_name,
                  const std::string& path_to_end_folder_merger, const std::optional<std::string>& params_harvest,
                  MessageSink& sink);

}  // namespace veltara::collecting_report
