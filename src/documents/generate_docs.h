// Documents from one Word template and the rows of a table (the first sheet
// of a workbook): one document per row, one for the rows of a chosen value,
// all rows in one document (each beginning on a new page), or spread over a
// folder tree built from up to three columns; optionally with PDF copies, or
// as PDF only.
//
// PDF goes through LibreOffice (platform/pdf), all documents of a run at
// once after they are written; without LibreOffice a PDF option is refused
// before anything is read. Every box carries the title "Дорвена Обработка
// таблиц и создание документов". A failure ends the run where it is:
// documents already written stay (their PDFs are still made), nothing
// half-written is left, and the temporary folders are removed.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"

namespace veltara::generate_docs {

inline constexpr const char* kDocsTitle = "Дорвена Обработка таблиц и создание документов";

enum class Failure {
    PdfLinux,            // PDF asked for and no converter installed
    BadDataFile,         // the data workbook cannot be read
    NotFoundColumn,      // the name column is not in the table
    FileLocked,          // a file is open in another program or access is denied
    MissingPath,         // a folder of the path is missing or the path is too long
    TemplateSyntax,      // a tag of the template is malformed or cannot be evaluated
    CheckBoxException,   // combined and single-value options together
    NotFoundValue,       // the chosen value is in no row
    NotNumberColumn,     // a folder column number beyond the table
    NoMoreNumberColumn,  // no folder column number, or more than three
    PathTooLong,         // the folder-tree name limit is used up; other file-system failures
    BadTemplate,         // the template is no Word document or is damaged
    PdfNotCreated,       // the converter wrote no PDF for some documents
    Unexpected,          // anything else
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The success box.
inline constexpr const char* kDoneMessage = "Создание документов завершено!";

// Folder column numbers as typed: "." counts as ",", every character other
// than digits and "," is dropped, empty pieces too; 1-based numbers (0 counts
// as 1) become 0-based.
std::vector<std::size_t> prepare_entry_str(std::string_view text);

void generate_docs_from_template(const std::string& name_file_template_doc, const std::string& name_file_data_doc,
                                 const std::string& name_column, const std::string& name_type_file,
                                 const std::string& path_to_end_folder_doc, const std::string& name_value_column,
                                 bool mode_pdf, bool mode_combine, bool mode_group, bool mode_structure_folder,
                                 const std::string& number_structure_folder, bool mode_full, MessageSink& sink);

}  // namespace veltara::generate_docs
