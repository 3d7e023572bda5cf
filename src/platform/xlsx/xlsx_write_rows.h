// Plain rows at the end of big sheets, written straight into the saved
// package rather than through libxlsxwriter (part of the workbook writer).
//
// A merged table or a long list ends in many rows of unstyled text, numbers
// and logicals. libxlsxwriter formats every cell with printf, spools it to a
// temporary file and deflates the sheet at its default level; for sheets of
// millions of cells that is most of the save. Such a tail is left out of
// what libxlsxwriter writes and spliced into the finished package: its rows
// written by the plain path's cell writer (detail::SheetRows, texts in
// their cells as in libxlsxwriter's constant-memory mode) and compressed by
// the plain path's zip writer, the sheets' tails in parallel. A reader sees
// the same workbook either way. A sheet that takes its rows from a source
// (RowSource) has its tail among those rows, taken from the source here as
// well.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xlsx/xlsx_writer.h"

namespace veltara::xlsx::bulk {

// A tail of fewer cells goes through libxlsxwriter with the rest.
inline constexpr std::size_t kMinCells = 20000;

// The first row of the sheet's plain tail: rows from there on hold only
// unstyled text, numbers and logicals (no formulas, dates or styled cells),
// and no row settings, merged ranges, links or comments reach them; with a
// row source they are source rows (each looked at once here, through its
// fill). The sheet's row count when the tail holds fewer than `min_cells`
// cells or the sheet hides its unused rows.
std::size_t plain_tail_start(const Sheet& sheet, std::size_t min_cells = kMinCells);

struct Tail {
    std::size_t sheet_index = 0;  // position in the workbook, from 0
    const Sheet* sheet = nullptr;
    std::size_t first_row = 0;
};

// Adds the tails to the package that libxlsxwriter saved at `package` (each
// sheet written up to its tail), rewriting that file; the tails are written
// in parallel, a sheet's rows in order on one thread. Texts are written by
// the plain path's rules (mended to valid UTF-8, cut to Excel's 32767
// characters, escaped); what was changed is logged under the name `file`.
// Throws RunCancelled when `cancel` asks the run to stop (looked at between
// chunks of rows), SaveError when a part cannot be written, else
// std::runtime_error with the reason when the package cannot be read or
// written.
void add_tails(const std::filesystem::path& package, const std::vector<Tail>& tails, const std::filesystem::path& file,
               const MessageSink* cancel = nullptr);

}  // namespace veltara::xlsx::bulk
