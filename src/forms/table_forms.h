// The table utility tabs: tab 9 (difference of two tables), tab 11 (union of
// workbooks into one file) and tab 15 (split of a table): their form state and
// their handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/messages.h"
#include "forms/form_common.h"

namespace veltara::forms {

// Tab 9 shows its choose-message under this title, spelled as it stands.
inline constexpr const char* kDiffrenceTitle = "Вельтара Школьная отчестность";
inline constexpr const char* kChooseFilesMessage = "Выберите файлы с данными и папку куда будет генерироваться файл";
inline constexpr const char* kUnionChooseMessage =
    "Выберите папку с файлами и папку куда будет генерироваться результат";
inline constexpr const char* kWholeNumberMessage = "Введите целое числа начиная с 1 !!!";

struct DiffrenceForm {
    PathVar data_first_diffrence;          // 1) first workbook
    std::string first_sheet;               // 2) its sheet, as typed
    PathVar data_second_diffrence;         // 3) second workbook
    std::string second_sheet;              // 4) its sheet, as typed
    PathVar path_to_end_folder_diffrence;  // 5) result folder
};

struct UnionFileXlsxForm {
    PathVar path_folder_union_file_xlsx;      // 1) folder of workbooks
    PathVar path_end_folder_union_file_xlsx;  // 2) result folder
};

struct SplitTableForm {
    int checkbox_split = 0;            // 1) variant: 0 А, 1 Б
    PathVar file_data_split;           // 2) the table's workbook
    std::string number_column = "0";   // 3) column number as typed
    PathVar path_to_end_folder_split;  // 4) result folder
};

// A whole number as the column entry holds it: optional blanks, an optional
// sign, decimal digits, optional blanks. nullopt for anything else. A number
// beyond the 64-bit range is held at the nearest end of it.
std::optional<std::int64_t> read_whole_number(const std::string& text);

// Tab 9: a workbook or the result folder never chosen gives the choose-message
// (logged); otherwise find_diffrence is called with the two sheet names, the
// two workbooks and the result folder.
void processing_diffrence(const DiffrenceForm& form, MessageSink& sink);

// Tab 11: the folder check, then union_files_xlsx(data_folder, end_folder).
void processing_union_file_xlsx(const UnionFileXlsxForm& form, MessageSink& sink);

// Tab 15: the column number first, then the two paths (both failures logged),
// then split_table(file, number, variant, result folder).
void processing_split_table(const SplitTableForm& form, MessageSink& sink);

}  // namespace veltara::forms
