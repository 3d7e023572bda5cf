// The data files of the tools: what they find in a folder tree, which of it
// they read as workbooks, their short names, the first sheet of an input
// workbook, and the saving of outputs with the faults a user can mend told
// apart (Failure::PathNotFound, NotWritable, TooLarge of
// support_functions_failure.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "support/support_functions_failure.h"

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
// sub-folder with everything below it), lock files "~$..." left out. An
// empty path or a missing or unreadable folder has none.
std::vector<fs::path> folder_files(const std::string& folder);
// Those of them that are workbooks (is_workbook_name).
std::vector<fs::path> workbook_files(const std::string& folder);

// The first sheet of a workbook as a table (header in row 1); throws
// xlsx::XlsxError when the file is missing, no readable workbook or has no sheet.
Table read_first_sheet(const fs::path& file, xlsx::CellMode mode);

struct SaveOptions {
    // The tool's input file, which an output never replaces.
    fs::path input;
    // The sink's cancel request stops the save while the file is built
    // (xlsx::Workbook::save with a sink), with nothing written; else it is
    // seen by the tool at its next boundary.
    bool stop_on_cancel = false;
};

// Saves the workbook (under a temporary name, then renamed) and reports the
// finished file to the sink. Throws Error of Failure::PathNotFound (the
// folder is missing or the path too long), NotWritable (open in another
// program, no rights, the input file) or TooLarge (what() is
// kTooLargeMessage and the sheet's name); the other failures' detail is the
// system's description.
void save_output(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink, const SaveOptions& options = {});

// A save failure of this module (is_save_failure) as the calling module's
// failure of the given kind, the detail kept. Call within a handler of
// Error: another failure of this module passes on unchanged.
template <class Kind>
[[noreturn]] void throw_save_failure_as(const Error& e, Kind not_found, Kind locked, Kind too_large) {
    switch (e.kind()) {
        case Failure::PathNotFound: throw ModuleFailure<Kind>(not_found, e.what());
        case Failure::NotWritable: throw ModuleFailure<Kind>(locked, e.what());
        case Failure::TooLarge: throw ModuleFailure<Kind>(too_large, e.what());
        default: throw;
    }
}

// save_output with its faults turned into the calling module's failures.
template <class Kind>
void save_output_as(const xlsx::Workbook& wb, const fs::path& file, MessageSink& sink, Kind not_found, Kind locked,
                    Kind too_large, const SaveOptions& options = {}) {
    try {
        save_output(wb, file, sink, options);
    } catch (const Error& e) {
        throw_save_failure_as(e, not_found, locked, too_large);
    }
}

// Saves outputs on worker threads while the caller builds the next ones. A
// path that cannot be reached or a sheet too large fails at once (as
// save_output); a file that could not be written fails at the next finish()
// with NotWritable (the destructor waits for every queued save and drops its
// failure).
class OutputSaves {
public:
    explicit OutputSaves(MessageSink& sink, unsigned threads = 2);
    ~OutputSaves();
    OutputSaves(const OutputSaves&) = delete;
    OutputSaves& operator=(const OutputSaves&) = delete;

    void save(xlsx::Workbook&& wb, const fs::path& file);
    // Waits for every queued save; throws Error (NotWritable) for the first that failed.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates the folder when missing (its parent must exist); throws Error
// (PathNotFound) when it cannot be made.
void make_output_folder(const fs::path& folder);

}  // namespace veltara::support_functions
