// Input workbooks found in a folder tree, and the saving of outputs with the
// two failures a user can act on told apart.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

// Every file below `folder`, top-down (a folder's own files, then each
// sub-folder with everything below it), whose name ends with ".xlsx" or
// ".xlsm" (exactly, lower case) and does not begin with "~$". An empty path
// or a missing or unreadable folder has none.
std::vector<std::filesystem::path> excel_files_below(const std::string& folder);

// The short name of a data file: its name before the first ".xlsx" or
// ".xlsm", without blanks at either end.
std::string excel_file_stem(const std::string& file_name);

// The first sheet of a workbook as a table (header in row 1); throws
// xlsx::XlsxError when the file is no readable workbook or has no sheet.
Table read_first_sheet(const std::filesystem::path& file, xlsx::CellMode mode);

// An output that could not be saved: its folder cannot be reached (missing,
// or a path too long for the system), or the file cannot be written (open in
// another program, no rights).
class OutputNotSaved : public std::runtime_error {
public:
    enum class Problem { PathNotFound, FileNotWritable };
    OutputNotSaved(Problem problem, const std::string& detail) : std::runtime_error(detail), problem_(problem) {}
    Problem problem() const { return problem_; }

private:
    Problem problem_;
};

// Saves the workbook (under a temporary name, then renamed) and reports the
// finished file to `sink`; throws OutputNotSaved.
void save_output(const xlsx::Workbook& wb, const std::filesystem::path& file, MessageSink& sink);

// Saves outputs on worker threads while the caller builds the next ones. A
// path that cannot be reached fails at once (OutputNotSaved, PathNotFound);
// a file that could not be written fails at the next finish() (the
// destructor waits for every queued save and drops its failure).
class OutputSaves {
public:
    explicit OutputSaves(MessageSink& sink, unsigned threads = 2);
    ~OutputSaves();
    OutputSaves(const OutputSaves&) = delete;
    OutputSaves& operator=(const OutputSaves&) = delete;

    void save(xlsx::Workbook&& wb, const std::filesystem::path& file);
    // Waits for every queued save; throws OutputNotSaved for the first that failed.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates the folder when missing (its parent must exist); throws
// OutputNotSaved (PathNotFound) when it cannot be made.
void make_output_folder(const std::filesystem::path& folder);

}  // namespace veltara::support_functions
