// The copy of one sheet of an existing workbook into an empty sheet of
// another, with values, formulas and formatting.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/xlsx/xlsx_read_format.h"
#include "platform/xlsx/xlsx_writer.h"

namespace veltara::support_functions {

// Where a copy lands in the target sheet: shifted right by `col_offset`
// columns (cells, merged ranges, column settings, links and comments move
// with it; formula texts stay unchanged), keeping only the rows up to
// `last_row` (0-based; all without it) and, without `column_settings`, no
// column widths or hidden columns. The default is the copy in place.
struct CopyPlacement {
    std::size_t col_offset = 0;
    std::optional<std::size_t> last_row;
    bool column_settings = true;
};

// Every stored cell of `sheet` goes to the same place of `target`: a
// formula's text unchanged (references not adjusted) with its last saved
// result, any other cell's value with its type, the cell's format (font,
// border, fill, number format, protection, alignment) when it has one, its
// hyperlink and its comment. An error value ("#N/A") is written as its text.
// Cells are copied as they are read, so a sheet that turns out damaged
// leaves what was copied before the damage. Returns the rest of the source
// sheet for copy_sheet_attributes. Throws xlsx::XlsxError.
xlsx::SheetLayout copy_cells(xlsx::FormatReader& source, std::string_view sheet, xlsx::Workbook& target_book,
                             xlsx::Sheet& target, const CopyPlacement& at = {});

// The sheet format (default row height and column width), the tab colour
// and outline placement, merged ranges, page margins, frozen panes, the
// settings of every row that has any (height, hidden, outline level), and
// the range, width and hidden flag of every column that has settings.
// Conditional formats, data validation, pictures, charts, filters, print
// setup other than the margins and sheet protection are not copied.
void copy_sheet_attributes(const xlsx::SheetLayout& source, xlsx::Sheet& target, const CopyPlacement& at = {});

// copy_cells, then copy_sheet_attributes.
void copy_sheet(xlsx::FormatReader& source, std::string_view sheet, xlsx::Workbook& target_book, xlsx::Sheet& target,
                const CopyPlacement& at = {});

}  // namespace veltara::support_functions
