// Cells of a sheet by address, without reading the sheet as a table: the
// rows are streamed up to the last row any address needs and the read stops
// there, so a cell near the top of a long sheet costs only the rows above it.
//
// Values come in the reader's modes (Typed gives a formula cell's result last
// saved with the file, missing when the file holds none, as in a workbook
// that no spreadsheet program has saved). Works on .xlsx and .xlsm alike.
// Throws XlsxError for a missing sheet or damaged sheet data.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/xlsx/xlsx_reader.h"

namespace veltara::xlsx {

// A rectangle of cells as read: rows top to bottom, each as wide as the
// range; a cell the sheet does not hold is missing.
struct CellBlock {
    Range range;
    std::vector<std::vector<Cell>> rows;
    std::size_t width() const { return range.last.col - range.first.col + 1; }
    std::size_t height() const { return range.last.row - range.first.row + 1; }
};

// Number of cells a range covers.
std::size_t range_cells(const Range& range);

// The blocks of several ranges of one sheet, read in one pass, in the order
// of `ranges`. The caller bounds their size (range_cells): every block is
// held whole.
std::vector<CellBlock> read_ranges(const Reader& reader, std::string_view sheet, const std::vector<Range>& ranges,
                                   CellMode mode);

// Single cells of one sheet, read in one pass, in the order of `refs`.
std::vector<Cell> read_cells(const Reader& reader, std::string_view sheet, const std::vector<CellRef>& refs,
                             CellMode mode);

// The used extent of a sheet: the number of rows up to the last row that
// holds a value and of columns up to the last column that holds a value in
// any row (both 0 for a sheet without values). Reads the whole sheet.
struct SheetExtent {
    std::size_t rows = 0;
    std::size_t cols = 0;
};
SheetExtent read_extent(const Reader& reader, std::string_view sheet);

}  // namespace veltara::xlsx
