// A tool's input workbook and its output files: the first sheet read as a
// table, outputs saved with progress and cancel, and the texts the tools
// share about them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/messages.h"
#include "core/table.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

inline constexpr const char* kBadFileMessage = "Не удалось обработать файл. Возможно файл поврежден";
inline constexpr const char* kDoneMessage = "Данные успешно обработаны";

// The first sheet of a workbook as a table (header in row 1); nothing when
// the file is missing, damaged, no workbook or has no sheet.
std::optional<Table> read_first_sheet(const std::string& file, xlsx::CellMode mode);

// Why an output was not saved.
struct SaveProblem {
    enum class Kind {
        PathNotFound,  // the folder is gone, or the path is longer than the system takes
        NotWritten,    // anything else: the file is open elsewhere, no rights, a full disk,
                       // or the name is that of the input file, which is never written over
    };
    Kind kind;
    std::string detail;  // for the error log and the box: names the file and the reason
};

// Saves `wb` as `folder`/`name`: first check_cancel(), then a progress line
// with the name, the save, and output_written() once it is whole. `input` is
// the tool's input file, never replaced by an output.
std::optional<SaveProblem> save_output(const xlsx::Workbook& wb, const std::filesystem::path& folder,
                                       const std::string& name, const std::filesystem::path& input,
                                       MessageSink& sink);

}  // namespace veltara::support_functions
