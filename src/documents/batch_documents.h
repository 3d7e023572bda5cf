// Documents from a whole folder of Word templates and one workbook: its
// first sheet holds constants (name in column A, value in column B), its
// second the records. A template whose file name holds "раздельный" gives
// one document per record, "общий" one document of all records joined, any
// other one summary document that receives all records as the list "Итог".
// The folder tree of the templates is repeated under the result folder.
//
// Only names made of Latin and Cyrillic letters and "_" reach the
// templates. Boxes carry the common title. A failure ends the run where it
// is: documents already written stay, nothing half-written is left, and the
// temporary folders are removed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/failure.h"
#include "core/messages.h"

namespace veltara::batch_documents {

enum class Failure {
    SamePathFolder,  // the template folder is the result folder
    NotReqSheet,     // the workbook has fewer than two sheets
    NotColumn,       // the file-name column is not on the records sheet
    SameNameColumn,  // a constant is named like a column of the records sheet
    NotFileSource,   // the template folder holds no file at all
    BadDataFile,     // the data workbook cannot be read
    FileNotCreated,  // a file cannot be opened or created (the data workbook, a template, a document)
    TemplateSyntax,  // a tag of a template is malformed or cannot be evaluated
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

inline constexpr const char* kDoneMessage = "Создание документов успешно завершено !";

// A constant or column name that reaches the templates: Latin and Cyrillic
// letters (Ё and ё included) and "_" only, at least one.
bool is_valid_name(std::string_view name);

// The records' date rule: "YYYY-MM-DD HH:MM:SS", exactly "DD.MM.YYYY" or
// exactly "YYYY-MM-DD", written "DD.MM.YYYY"; anything else the empty text.
std::string convert_to_date(std::string_view text);
// The constants' date rule: whatever the general date reader takes (day
// before month), written "DD.MM.YYYY"; anything else the empty text.
std::string convert_string_date(std::string_view text);

void processing_create_batch_documents(const std::string& data_file, const std::string& folder_template,
                                       const std::string& result_folder, const std::string& name_file_column,
                                       MessageSink& sink);

}  // namespace veltara::batch_documents
