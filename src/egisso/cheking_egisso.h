// Preparation of ЕГИССО upload workbooks against the ЛМСЗ registry: every
// upload workbook of a folder tree gets a normalised copy whose faulty cells
// carry error texts and are coloured, and a list of its errors; over all of
// them the tool writes the rejected workbooks, a summary of all rows,
// duplicate persons and documents, counts by every column and the words that
// mix Russian and Latin letters. Input files are only read.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/messages.h"
#include "egisso/cheking_egisso_rules.h"

namespace veltara::cheking_egisso {

enum class Failure {
    NoExcelFiles,     // no upload workbook in the folder tree
    PathNotFound,     // a path not found while reading or writing (too long, registry path empty)
    OutputOpen,       // an output file is open in another program
    BadRegistry,      // the ЛМСЗ registry is no readable workbook
    RegistryColumns,  // the ЛМСЗ registry lacks required columns (named after the message)
};
std::string_view message(Failure kind);
using Error = ModuleFailure<Failure>;

// The eight columns the registry's first sheet must hold.
const std::array<const char*, 8>& registry_columns();

// Reads the registry's first sheet as text (column names trimmed); throws Error.
LmszRegistry read_lmsz_registry(const std::string& data_lsmz);

// The tool of the tab "Подготовка данных\nдля ЕГИССО". Reports its outcome
// (success or failure) in a message box; polls the sink's cancel request
// between workbooks.
void fix_files_egisso(const std::string& data_folder, const std::string& end_folder, const std::string& data_lsmz,
                      MessageSink& sink);

}  // namespace veltara::cheking_egisso
